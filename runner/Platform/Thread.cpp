// CThread over std::thread.
#include "Platform/Thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>

CThread::CThread() : m_pMutex(new CMutex("TermMutex")) {}

CThread::~CThread() {
    // Destroying a std::thread that is still joinable ends the process, so the flag is raised and
    // the routine waited for. A routine that does not poll ShouldTerminate holds the destructor
    // here.
    if (m_handle.joinable()) {
        RequestTerminate();
        m_handle.join();
    }
    // Freed after the join, because the routine locks it in ShouldTerminate.
    delete m_pMutex;
}

bool CThread::Start(ThreadRoutine routine, void* userData) {
    // Assigning over a joinable std::thread also ends the process.
    if (m_handle.joinable()) Join();
    m_routine = routine;
    m_userData = userData;
    m_lastError = 0;
    // Set before the thread exists, so it cannot overwrite the false of a short routine.
    m_running = true;
    try {
        m_handle = std::thread([this] {
            m_routine(this);
            m_running = false;
        });
    } catch (const std::system_error& e) {
        m_lastError = static_cast<uint32_t>(e.code().value());
        m_running = false;
        return false;
    }
    return true;
}

void CThread::Join() {
    if (m_handle.joinable()) m_handle.join();
}

void CThread::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void CThread::RequestTerminate() {
    m_pMutex->Lock();
    m_terminate = true;
    m_pMutex->Unlock();
}

bool CThread::ShouldTerminate() {
    m_pMutex->Lock();
    bool t = m_terminate;
    m_pMutex->Unlock();
    return t;
}
