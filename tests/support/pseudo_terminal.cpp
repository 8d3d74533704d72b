/*
 * Opens a pseudo-terminal master, unlocks it and keeps the port side's path; closing the master,
 * early or at destruction, ends the far end.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace orvanic::test {

PseudoTerminal::PseudoTerminal()
    : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
{
    if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
        m_path = ::ptsname(m_master);
}

PseudoTerminal::~PseudoTerminal()
{
    closeFarEnd();
}

void PseudoTerminal::closeFarEnd()
{
    if (m_master >= 0)
        ::close(m_master);
    // Reset so a later call, or the destructor after closeFarEnd, closes nothing a second time.
    m_master = -1;
}

}  // namespace orvanic::test
