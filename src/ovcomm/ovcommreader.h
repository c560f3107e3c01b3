// The reader thread of a serial link: waits for input and hands each block
// to its link's onDataReady. Private to OvComm.
#pragma once

#include "ovthread/ovthread.h"

class COvComm;

class COvCommReader : public COvThread {
public:
    COvCommReader(COvComm* link, int fd, int quitFd) : m_link(link), m_fd(fd), m_quitFd(quitFd) {}
    // The worker calls into this object, so it is stopped before this part
    // of the object goes away, not by the base destructor.
    ~COvCommReader() override;

protected:
    int Run() override;

private:
    int AwaitStop();

    COvComm* m_link;
    int m_fd;
    int m_quitFd;
    bool m_broken = false;  // the line hung up or failed; logged once
};
