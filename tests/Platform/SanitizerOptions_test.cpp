// The sanitizer builds' leak check scanning a thread whose dynamic thread storage
// sits 16 bytes past a page boundary: the runtime's defaults took such a block for
// one with a header in front and scanned a range read from the allocator's
// bookkeeping, and the leak check died ("Tracer caught signal 11").
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kWalkLimit = 20000;
// What a 24-byte block (the module's thread storage) takes in the allocator's
// size classes: 24 bytes and a 16-byte header, rounded to 48.
constexpr uintptr_t kChunk = 48;

// A thread that walks the allocator's 24-byte class up to the chunk before a page
// boundary, then uses the module's thread storage (allocated next, 16 bytes past
// the boundary when the walk read the layout right) and waits while the leak check
// runs over it.
struct Worker {
    void* (*touch)(long) = nullptr;
    void* walked[kWalkLimit] = {};
    int count = 0;
    uintptr_t storage = 0;
    bool ready = false, release = false;
    std::mutex lock;
    std::condition_variable changed;

    void Run() {
        while (count < kWalkLimit) {
            auto* p = static_cast<char*>(std::malloc(24));
            walked[count++] = p;
            if ((reinterpret_cast<uintptr_t>(p) + kChunk) % 4096 == 16) break;
        }
        const auto address = reinterpret_cast<uintptr_t>(touch(7));
        std::unique_lock<std::mutex> hold(lock);
        storage = address;
        ready = true;
        changed.notify_all();
        changed.wait(hold, [this] { return release; });
    }
};
#endif

TEST(SanitizerOptions, LeakCheckScansThreadStorageSixteenBytesPastAPage) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a build without AddressSanitizer has no leak check";
#else
    void* module = dlopen(THREAD_STORAGE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto touch = reinterpret_cast<void* (*)(long)>(dlsym(module, "thread_storage_touch"));
    ASSERT_NE(touch, nullptr);
    // Each thread gets its own block; a thread whose block missed the boundary
    // (the allocator handed out its chunks in another order) is followed by another.
    bool landed = false;
    for (int attempt = 0; attempt < 16 && !landed; ++attempt) {
        auto worker = std::make_unique<Worker>();
        worker->touch = touch;
        std::thread thread([&worker] { worker->Run(); });
        {
            std::unique_lock<std::mutex> hold(worker->lock);
            worker->changed.wait(hold, [&worker] { return worker->ready; });
        }
        landed = worker->storage % 4096 == 16;
        // The whole check while the thread and its block are alive; a crash of the
        // tracer ends the test program here.
        if (landed) {
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
        }
        {
            std::lock_guard<std::mutex> hold(worker->lock);
            worker->release = true;
        }
        worker->changed.notify_all();
        thread.join();
        for (int i = 0; i < worker->count; ++i) std::free(worker->walked[i]);
    }
    EXPECT_TRUE(landed) << "no thread's block landed 16 bytes past a page";
    dlclose(module);
#endif
}

}  // namespace
