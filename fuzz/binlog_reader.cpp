// Reads arbitrary bytes through every BinlogReader operation, steered by the input itself.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogHex.hpp"
#include "core/Binlog/BinlogReader.hpp"

// The first byte sets which operation comes first and the rest is the data read. The reader lives
// outside the try block so that its offset can still be checked after a read has thrown.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const zuno::ByteView input(data + 1, size - 1);
    const std::uint8_t plan = data[0];
    zuno::BinlogReader reader(input);
    try {
        for (unsigned step = 0; !reader.isAtEnd(); ++step) {
            const std::size_t before = reader.offset();
            // Moves on one operation per step: a first byte of 6 runs cases 6, 7, 0, 1 and so on.
            switch ((plan + step) % 8) {
            case 0: (void)reader.readByte(); break;
            case 1: (void)reader.readUVarint(); break;
            case 2: (void)reader.readVarint(); break;
            case 3: (void)reader.readBytes(); break;
            case 4: (void)reader.readString(); break;
            case 5: (void)reader.readLittleEndianUInt16(); break;
            case 6: (void)reader.readLittleEndianInt32(); break;
            case 7: (void)reader.readBytesView(); break;
            }
            // A read that succeeds must consume at least one byte, which is also what makes the
            // loop end.
            if (reader.offset() <= before || reader.offset() > input.size()) __builtin_trap();
        }
    } catch (const zuno::BinlogError&) {
    }
    // Checked again here because a read that throws skips the check in the loop.
    if (reader.offset() > input.size()) __builtin_trap();
    try {
        // The hex parser gets the whole input, first byte included.
        const std::string text(reinterpret_cast<const char*>(data), size);
        const auto bytes = zuno::bytesFromBinlogHex(text);
        // Each byte takes two hex digits: 7 characters can yield 3 bytes at most, since 4 would
        // need 8.
        if (bytes.size() * 2 > size) __builtin_trap();
    } catch (const zuno::BinlogError&) {
    }
    return 0;
}
