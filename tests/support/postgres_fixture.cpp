// One PostgreSQL server for a whole CTest run: "start FOLDER" makes and
// starts it, "stop FOLDER" stops it and removes the folder. The tests find
// it through PostgresServer::sharedOrOwn. A server that cannot start is
// reported, not failed: each test then starts its own, or says why it
// cannot.

#include <cstring>
#include <iostream>

#include "support/postgres_server.h"

int main(int argc, char** argv)
{
    using orvanic::test::PostgresServer;
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::cerr << "usage: postgres_fixture start|stop FOLDER\n";
        return 2;
    }
    if (std::strcmp(argv[1], "stop") == 0) {
        PostgresServer::stopKept(argv[2]);
        return 0;
    }
    const std::string whyNot = PostgresServer::startKept(argv[2]);
    if (!whyNot.empty())
        std::cout << "no shared PostgreSQL server, each test starts its own: " << whyNot << '\n';
    return 0;
}
