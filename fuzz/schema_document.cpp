// Server schema documents: decoding fails only with the schema or binlog error, never crashes.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/SchemaDecodingError.hpp"
#include "core/Binlog/TypeRegistry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto schema = zuno::BinlogSchema::decodeServerSchema(zuno::ByteView(data, size), "fuzz");
        // The hash must be the label passed in above, whatever the document itself holds.
        if (schema.schemaHash != "fuzz") __builtin_trap();
        // A new registry for each input, so a type found below cannot be left from an earlier run.
        zuno::TypeRegistry registry;
        registry.load(schema);
        for (const auto& t : schema.types) {
            // Asks only that the id has an entry: two types sharing an id both pass on one.
            if (!registry.descriptor(t.typeID)) __builtin_trap();
        }
    } catch (const zuno::SchemaDecodingError&) {
    } catch (const zuno::BinlogError&) {
    }
    return 0;
}
