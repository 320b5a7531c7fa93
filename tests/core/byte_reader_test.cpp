/*
 * Checks ByteReader over a memory buffer and over a stream. The tests cover little-endian reads,
 * the sticky failure once a read would pass the limit, and that the limit is the length given to
 * the constructor rather than the size of the data.
 */
#include "core/ByteReader.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ByteReader, ReadsLittleEndianAndFailsForGood) {
    // The literal is split after "\x07" so the hex escape does not swallow "abc". 4 + 4 + 1 + 3
    // bytes gives the length 12.
    const std::string bytes("\x01\x02\x03\x04\xFF\xFF\xFF\xFF\x07" "abc", 12);
    std::istringstream stream(bytes);
    ByteReader fromMemory(bytes.data(), bytes.size());
    ByteReader fromStream(stream, bytes.size());
    for (ByteReader* in : {&fromMemory, &fromStream}) {
        // Bytes 01 02 03 04 read little-endian give 0x04030201, and four FF bytes give -1 as a
        // signed value.
        EXPECT_EQ(in->u32(), 0x04030201u);
        EXPECT_EQ(in->i32(), -1);
        EXPECT_EQ(in->u8(), 7);
        EXPECT_TRUE(in->ok());
        EXPECT_EQ(in->left(), 3u);
        // After 9 bytes, 3 are left, so asking for 4 fails and the position stays at 9.
        EXPECT_EQ(in->string(4), "");  // one byte too many: nothing is consumed
        EXPECT_FALSE(in->ok());
        EXPECT_EQ(in->pos(), 9u);
        EXPECT_EQ(in->u8(), 0);  // the error sticks
        EXPECT_EQ(in->left(), 0u);
        EXPECT_FALSE(in->ok());
    }
}

TEST(ByteReader, LimitIsTheGivenLengthNotTheData) {
    const std::string bytes = "abcdefgh";
    std::istringstream stream(bytes);
    // The stream holds 8 bytes but the reader is limited to 5: 1 skipped plus 4 read uses them
    // all.
    ByteReader in(stream, 5);
    EXPECT_TRUE(in.skip(1));
    EXPECT_EQ(in.string(4), "bcde");
    EXPECT_EQ(in.u8(), 0);
    EXPECT_FALSE(in.ok());

    ByteReader huge(bytes.data(), bytes.size());
    // A length near 4 GiB on 8 bytes fails without reading anything.
    EXPECT_EQ(huge.string(0xFFFFFFFFull), "");
    EXPECT_FALSE(huge.ok());

    // A stream shorter than the length it was given fails at its end.
    std::istringstream shortStream("ab");
    // The stream holds 2 bytes against a stated 100, so the 4-byte read runs past its end.
    ByteReader lying(shortStream, 100);
    EXPECT_EQ(lying.u32(), 0u);
    EXPECT_FALSE(lying.ok());
}
