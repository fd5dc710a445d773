// Start-up with a data folder the app cannot write: a message that says which and why, and a
// plain exit status, never an abort.
#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App/DataFolderCheck.hpp"
#include "platform/foundation/Paths.hpp"

extern char** environ;

namespace zuno {
namespace {

namespace fs = std::filesystem;

// A folder of its own in the system's temporary folder, which another user may pass through.
class SharedFolder {
public:
    SharedFolder() {
        std::string pattern = (fs::temp_directory_path() / "zuno-data-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    ~SharedFolder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Outcome {
    int status = -1; // the exit status, or -1 when the process was ended by a signal
    std::string message;
};

// Reads what the child writes until it closes its end, for at most `limit`.
std::string readAll(int fd, std::chrono::seconds limit) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The child's end, within `limit`; killed and a failure when it does not end.
Outcome waitFor(pid_t pid, std::string message, std::chrono::seconds limit = std::chrono::seconds(20)) {
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running: " << message;
            break;
        }
        ::poll(nullptr, 0, 5);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(message)};
}

// The start-up check in a child process that runs as the given user: the child's exit status is
// 1 with the message when the check finds a problem, 0 without, 77 when it could not change user.
Outcome checkAsUser(uid_t user) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(77);
        const auto problem = dataFolderProblem();
        if (problem && ::write(fds[1], problem->data(), problem->size()) < 0) ::_exit(2);
        ::_exit(problem ? 1 : 0);
    }
    ::close(fds[1]);
    std::string message = readAll(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    return waitFor(pid, std::move(message));
}

// The app as a person starts it, with its data root at `root`; what it printed to stderr.
Outcome runApp(const fs::path& root) {
    std::vector<std::string> env{"ZUNO_DATA_ROOT=" + root.string()};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("ZUNO_DATA_ROOT=")) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ZUNORA_PATH, port = "--port", any = "0";
    char* argv[] = {program.data(), port.data(), any.data(), nullptr};

    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    std::string message = readAll(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    return waitFor(pid, std::move(message));
}

TEST(DataFolderCheck, AWritableFolderIsMadePrivateAndPasses) {
    SharedFolder shared;
    paths::setRootOverride(shared.path() / "root");
    EXPECT_EQ(dataFolderProblem(), std::nullopt);
    for (const char* folder : {"data", "cache"}) {
        const auto status = fs::status(shared.path() / "root" / folder);
        EXPECT_TRUE(fs::is_directory(status)) << folder;
        EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_all) << folder;
        EXPECT_TRUE(fs::is_empty(shared.path() / "root" / folder)) << "the write check leaves nothing behind";
    }
}

// A file where the folder should be stops every user, whoever runs the tests.
TEST(DataFolderCheck, AFileWhereTheFolderShouldBeIsNamedWithTheReason) {
    SharedFolder shared;
    const fs::path file = shared.path() / "not-a-folder";
    std::ofstream(file) << "x";
    paths::setRootOverride(file);
    const auto problem = dataFolderProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find((file / "data").string()), std::string::npos) << *problem;
    EXPECT_NE(problem->find("Not a directory"), std::string::npos) << *problem;
    EXPECT_NE(problem->find("ZUNO_DATA_ROOT"), std::string::npos) << *problem;
}

// The folder of another user, as a data folder left by a run under another account is: the
// check runs as a user who owns nothing here. A user who is not the superuser has no other user
// to become, and is kept out by a folder of theirs without write permission.
TEST(DataFolderCheck, AFolderThisUserCannotWriteIsRefused) {
    SharedFolder shared;
    const fs::path root = shared.path() / "root";
    for (const char* folder : {"", "data", "cache"}) {
        fs::create_directories(root / folder);
        fs::permissions(root / folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    }
    paths::setRootOverride(root);
    if (::geteuid() == 0) {
        const Outcome outcome = checkAsUser(65534);
        if (outcome.status == 77) GTEST_SKIP() << "this machine does not let the superuser become another user";
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.message.find((root / "data").string()), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find("Operation not permitted"), std::string::npos) << outcome.message;
    } else {
        fs::remove(root / "data");
        fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        const auto problem = dataFolderProblem();
        fs::permissions(root, fs::perms::owner_all);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("Permission denied"), std::string::npos) << *problem;
    }
}

TEST(DataFolderCheck, TheAppSaysSoAndEndsWithAPlainStatus) {
    SharedFolder shared;
    const fs::path file = shared.path() / "not-a-folder";
    std::ofstream(file) << "x";
    const Outcome outcome = runApp(file);
    EXPECT_EQ(outcome.status, 1) << "ended by a signal or with another status: " << outcome.message;
    EXPECT_NE(outcome.message.find("zunora: the app's data folder cannot be written ("), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(file.string()), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find("terminate called"), std::string::npos) << outcome.message;
}

} // namespace
} // namespace zuno
