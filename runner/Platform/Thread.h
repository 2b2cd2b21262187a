// Worker threads and named mutexes for background work.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A lock that its holder may take again. The name is a label only.
class CMutex {
public:
    explicit CMutex(const char* name) : m_name(name ? name : "") {}
    bool Lock() {
        m_mutex.lock();
        return true;
    }
    void Unlock() { m_mutex.unlock(); }
    const std::string& Name() const { return m_name; }

private:
    std::recursive_mutex m_mutex;
    std::string m_name;
};

class CThread;
using ThreadRoutine = int (*)(CThread* thread);

class CThread {
public:
    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs routine(this) on a new thread; false (with the error kept) when the
    // thread cannot be made.
    bool Start(ThreadRoutine routine, void* userData);
    void Join();
    static void Sleep(int milliseconds);

    // Asks the routine to finish; the routine polls ShouldTerminate.
    void RequestTerminate();
    bool ShouldTerminate();
    bool IsRunning() const { return m_running; }

    uint32_t m_lastError = 0;
    void* m_userData = nullptr;
    CMutex* m_pMutex;

private:
    std::thread m_handle;
    bool m_terminate = false;
    std::atomic<bool> m_running{false};
    ThreadRoutine m_routine = nullptr;
};
