/*
 * Checks that a client reports, in semitones from equal temperament, the tuning a fake master
 * publishes, and that clients register and deregister exactly once. The master must be loaded and
 * connected first; a client then takes up its state in beginBlock, and later reads answer from
 * that block.
 */
#include "engine/MtsClient.h"

#include "tests/support/ScopedFakeTuningMaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

TEST (MtsClient, ReadsEachNoteFromTheMastersTable)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connect (true);
    MtsClient client;

    struct Case { int note; double hz, semitones; };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each valid hz is the note's equal-tempered frequency times 2^(semitones / 12): note 0,
    // 8.1758 Hz doubled, reads as 12.
    const Case cases[] {
        { 69, FakeTuningMaster::sharpA4, 0.5 },
        { 60, 261.6255653005986 * std::exp2 (-1.0 / 12.0), -1.0 },
        { 0, 8.175798915643707 * 2.0, 12.0 },
        { 127, 12543.853951415975 * std::exp2 (0.25 / 12.0), 0.25 },
        // A master's nonsense leaves the note in equal temperament.
        { 100, nan, 0.0 }, { 101, 0.0, 0.0 }, { 102, -440.0, 0.0 }, { 103, inf, 0.0 },
    };
    for (const auto& c : cases)
        master.setNote (c.note, c.hz);

    client.beginBlock();
    ASSERT_TRUE (client.isOnline());
    for (const auto& c : cases)
        EXPECT_NEAR (client.retuningInSemitones (c.note), c.semitones, 1.0e-9) << c.note;
    EXPECT_NEAR (client.retuningInSemitones (61), 0.0, 1.0e-9) << "a note the master left in equal temperament";
    // Notes outside 0 to 127 must give exactly 0, so no tolerance.
    EXPECT_EQ (client.retuningInSemitones (-1), 0.0);
    EXPECT_EQ (client.retuningInSemitones (128), 0.0);

    master.connect (false);
    EXPECT_NEAR (client.retuningInSemitones (69), 0.5, 1.0e-9) << "until the next block";
    client.beginBlock();
    EXPECT_EQ (client.retuningInSemitones (69), 0.0);
}

TEST (MtsClient, ClientsCreatedOnManyThreadsAtOnceEachRegisterOnce)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connectQuarterToneSharp();
    const int before = master.clients();

    constexpr int count = 8;
    std::unique_ptr<MtsClient> clients[count];
    std::vector<std::thread> threads;
    // The capture binds to the array element, so it outlives the iteration. Each thread writes
    // only its own slot, which needs no lock.
    for (auto& client : clients)
        threads.emplace_back ([&client] { client = std::make_unique<MtsClient>(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (master.clients(), before + count);
    for (auto& client : clients)
    {
        client->beginBlock();
        EXPECT_NEAR (client->retuningInSemitones (69), 0.5, 1.0e-9);
    }
    // Destroying the clients must bring the count back to its starting value.
    for (auto& client : clients)
        client.reset();
    EXPECT_EQ (master.clients(), before);
}
