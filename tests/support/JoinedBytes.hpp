#pragma once
#include <initializer_list>

#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

// The parts one after another: a wire record written out field by field.
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace zuno::test
