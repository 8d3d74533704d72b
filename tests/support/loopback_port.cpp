/*
 * Finds free loopback TCP ports and tells whether a given process is listening on one.
 * freeLoopbackPorts binds sockets to port 0 and reads back the port the kernel chose. listensOn
 * matches the inodes of listening sockets in /proc/net/tcp against the socket links in
 * /proc/PID/fd. A port therefore counts only when that very process holds it, not when another
 * program took it.
 */
#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanic::test {
namespace {

// The inodes of the sockets listening on 127.0.0.1:port.
std::set<std::string> listeningInodes(std::uint16_t port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the caption
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The inode is the tenth whitespace-separated column; state 0A is the listening state.
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

}  // namespace

std::vector<std::uint16_t> freeLoopbackPorts(int count)
{
    // All sockets are held until all ports are known, so the ports differ.
    std::vector<std::uint16_t> ports;
    std::vector<int> fds;
    for (int k = 0; k < count; ++k) {
        // With sin_port left at zero, bind lets the kernel pick any free port.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0)
            fds.push_back(fd);
        // On any failure every socket opened so far is closed before throwing, so none leaks.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            for (const int open : fds)
                ::close(open);
            throw std::runtime_error("no free loopback port");
        }
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : fds)
        ::close(fd);
    return ports;
}

bool listensOn(pid_t pid, std::uint16_t port)
{
    const std::set<std::string> inodes = listeningInodes(port);
    // With no listener on the port at all, the process's descriptors are not scanned.
    if (inodes.empty())
        return false;
    std::error_code error;
    // The error_code overloads make a process that has gone, or whose descriptors cannot be read,
    // yield no match instead of throwing.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // A socket link reads "socket:[INODE]"; substr drops the eight-character prefix and the
        // closing bracket.
        if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

}  // namespace orvanic::test
