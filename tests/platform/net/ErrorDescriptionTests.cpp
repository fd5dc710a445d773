/*
 * Checks the text describeError gives for a stored exception, from the project's own NetError
 * through standard library errors to a thrown value that is no exception class.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/net/ErrorDescription.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {
namespace {

TEST(DescribeError, NamesTheKindBeforeFallingBackToTheMessage) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    // A filesystem_error derives from system_error and takes the same form, so "copy" is dropped
    // just as "connect" is. The codes 110 and 2 and their texts are those of Linux.
    const std::vector<Case> cases{
        {std::make_exception_ptr(NetError(NetError::Kind::connection, "refused")), "NetError.connection(refused)"},
        {std::make_exception_ptr(NetError(NetError::Kind::tooLarge, "")), "NetError.tooLarge()"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::timed_out), "connect")),
         "system_error(110, Connection timed out)"},
        {std::make_exception_ptr(std::filesystem::filesystem_error(
             "copy", std::make_error_code(std::errc::no_such_file_or_directory))),
         "system_error(2, No such file or directory)"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
        {std::make_exception_ptr(42), "unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeError(c.error), c.text);
}

} // namespace
} // namespace zuno
