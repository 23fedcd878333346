/*
 * Holds ScopedAllocationCount to its promise by opening one around a known piece of heap work and
 * reading its allocation and release counts afterwards. One table of cases takes and frees memory
 * through the C functions, the forms of new and some JUCE containers, while another takes its
 * blocks before the count opens and gives them back inside it. The last two tests expect no counts
 * from work in storage reserved beforehand, and none from allocations made by a second thread.
 * Order matters throughout: whatever setup runs after a counter is made is counted with the work
 * under test.
 */
#include "tests/support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from proving a block unused and dropping its
// allocation together with its release.
void keep (const void* p) { asm volatile ("" : : "g"(p) : "memory"); }

// At 64 bytes this alignment is stricter than plain operator new promises on common platforms, so
// new and delete of this type go through the overloads that take a std::align_val_t.
struct alignas (64) CacheLine
{
    float values[16];
};

struct HeapCase
{
    const char* what;
    std::function<void()> run;
};

// Each of these takes memory from the heap on its way (and gives it back).
const std::vector<HeapCase>& heapCases()
{
    // The table is built once, on the first call. The loop that walks it makes that call before
    // its first counter exists, so the memory taken by the vector and its std::function objects
    // stays out of the counts.
    static const std::vector<HeapCase> cases {
        { "malloc", [] { void* p = std::malloc (64); keep (p); std::free (p); } },
        { "calloc", [] { void* p = std::calloc (16, 4); keep (p); std::free (p); } },
        { "realloc from nothing", [] { void* p = std::realloc (nullptr, 64); keep (p); std::free (p); } },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 256) == 0) keep (p); std::free (p); } },
        { "aligned_alloc", [] { void* p = std::aligned_alloc (64, 256); keep (p); std::free (p); } },
        { "memalign", [] { void* p = memalign (64, 256); keep (p); std::free (p); } },
        { "new", [] { auto* p = new int (3); keep (p); delete p; } },
        { "new[]", [] { auto* p = new int[32]; keep (p); delete[] p; } },
        { "nothrow new", [] { auto* p = new (std::nothrow) int (3); keep (p); delete p; } },
        { "aligned new", [] { auto* p = new CacheLine(); keep (p); delete p; } },
        { "aligned new[]", [] { auto* p = new CacheLine[4]; keep (p); delete[] p; } },
        { "std::vector growth", [] { std::vector<int> v; for (int i = 0; i < 100; ++i) v.push_back (i); keep (v.data()); } },
        { "std::make_shared", [] { auto p = std::make_shared<int> (3); keep (p.get()); } },
        { "juce::String", [] { juce::String s ("a string longer than any small-string buffer"); keep (s.toRawUTF8()); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> h (256); keep (h.get()); } },
        { "juce::HeapBlock cleared", [] { juce::HeapBlock<float> h (256, true); keep (h.get()); } },
        { "juce::HeapBlock realloc", [] { juce::HeapBlock<float> h (16); h.realloc (100000); keep (h.get()); } },
        { "juce::MemoryBlock of 100 kB", [] { juce::MemoryBlock m (100000); keep (m.getData()); } },
        { "juce::Array growth", [] { juce::Array<int> a; for (int i = 0; i < 1000; ++i) a.add (i); keep (a.data()); } },
        { "juce::MidiBuffer adds", [] { juce::MidiBuffer m; for (int i = 0; i < 1000; ++i) m.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), i); keep (&m); } },
        { "juce::AudioBuffer::setSize", [] { juce::AudioBuffer<float> b; b.setSize (2, 4096); keep (b.getReadPointer (0)); } },
    };
    return cases;
}
} // namespace

TEST (AllocationCounter, SeesEveryWayOfTakingHeapMemory)
{
    for (const auto& c : heapCases())
    {
        // A fresh counter per case keeps one case from passing on the allocations of another.
        ScopedAllocationCount heap;
        c.run();
        // Both counts are copied before the expectations run, so heap use by the checks or by a
        // failure message cannot change them.
        const auto allocations = heap.allocations();
        const auto releases = heap.releases();
        // At least one rather than exactly one, because some cases take several blocks: a vector
        // that doubles its capacity takes 8 for 100 push_backs (1, 2, 4 and so on up to 128).
        EXPECT_GE (allocations, 1) << c.what;
        EXPECT_GE (releases, 1) << c.what;
    }
}

TEST (AllocationCounter, SeesReleasesOfEveryKind)
{
    // Each block is taken before the count starts and given back inside it.
    struct Case { const char* what; std::function<void*()> take; std::function<void (void*)> giveBack; };
    // Each giveBack has to match its take, since releasing a block by the wrong form is undefined.
    // The realloc to size 0 is expected to count as one release and no allocation, and the sized
    // delete calls the operator directly so that the two-argument form is the one reached.
    const Case cases[] {
        { "free", [] { return std::malloc (32); }, [] (void* p) { std::free (p); } },
        { "realloc to nothing", [] { return std::malloc (32); }, [] (void* p) { keep (std::realloc (p, 0)); } },
        { "delete", [] { return (void*) new int (1); }, [] (void* p) { delete static_cast<int*> (p); } },
        { "sized delete", [] { return ::operator new (sizeof (int)); }, [] (void* p) { ::operator delete (p, sizeof (int)); } },
        { "delete[]", [] { return (void*) new int[8]; }, [] (void* p) { delete[] static_cast<int*> (p); } },
        { "aligned delete", [] { return (void*) new CacheLine(); }, [] (void* p) { delete static_cast<CacheLine*> (p); } },
    };

    for (const auto& c : cases)
    {
        void* block = c.take();
        keep (block);
        ScopedAllocationCount heap;
        c.giveBack (block);
        EXPECT_EQ (heap.allocations(), 0) << c.what;
        EXPECT_EQ (heap.releases(), 1) << c.what;
    }
}

TEST (AllocationCounter, WorkInPlaceCountsNothing)
{
    // What an audio callback may do: work in memory it already owns.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room for far more than the 32 short note events added per block, so addEvent does not have
    // to grow the storage.
    midi.ensureSize (2048);
    juce::Array<int> values;
    // Exactly the 64 values added per block; a 65th would make the array grow and the count would
    // no longer be zero.
    values.ensureStorageAllocated (64);

    ScopedAllocationCount heap;
    for (int block = 0; block < 16; ++block)
    {
        buffer.clear();
        buffer.applyGain (0.5f);
        midi.clear();
        for (int i = 0; i < 32; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), i);
        // clearQuick keeps the array's storage, whereas clear would free it and the next add would
        // allocate again.
        values.clearQuick();
        for (int i = 0; i < 64; ++i)
            values.add (i);
        // The last argument asks the buffer to avoid reallocating, so going from 512 samples to
        // 256 keeps the block it has.
        buffer.setSize (2, 256, false, false, true);
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
}

TEST (AllocationCounter, CountsOnlyTheCallingThread)
{
    ScopedAllocationCount heap;
    std::vector<int>* made = nullptr;

    // The thread object itself is made here; what the other thread does is
    // its own.
    std::thread other ([&] { made = new std::vector<int> (1000); });
    // Starting the thread may itself allocate on this thread, so the later check compares with
    // this reading and not with zero.
    const auto beforeJoin = heap.allocations();
    // Joining also makes the other thread's write to made visible here, so the pointer must not be
    // read before it.
    other.join();
    EXPECT_EQ (heap.allocations(), beforeJoin);

    ScopedAllocationCount release;
    delete made;
    // Two blocks go back, the vector object and its 1000 ints. They count here although the other
    // thread took them: a release belongs to the thread that makes it.
    EXPECT_EQ (release.releases(), 2);
}
