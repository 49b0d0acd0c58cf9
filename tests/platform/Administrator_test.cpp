/*
 * Tests of administrator detection. IsAdministratorAccount decides from a user id and a list of
 * group names, and IsAdministrator applies that check to the running process. The table covers
 * user 0 and exact, case-sensitive matches of sudo, wheel and admin. The process test runs only as
 * root and forks children that drop to user nobody with chosen groups, reading each answer from
 * the child's exit status.
 */
#include "platform/Administrator.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace brindle {
namespace {

TEST(AdministratorTest, SuperuserOrAnAdministratorGroup) {
  struct TCase {
    const char* Name;
    uid_t User;
    std::vector<std::string> Groups;
    bool Expected;
  };
  const std::vector<TCase> cases{
      {"root without groups", 0, {}, true},
      {"user in sudo", 1000, {"users", "sudo"}, true},
      {"user in wheel", 1000, {"wheel"}, true},
      {"user in admin", 1000, {"audio", "admin", "video"}, true},
      {"user in no such group", 1000, {"users", "audio", "adm", "staff"}, false},
      {"names compare exactly", 1000, {"Sudo", "WHEEL", "admins", " sudo"}, false},
      {"user without groups", 1000, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsAdministratorAccount(c.User, c.Groups), c.Expected);
  }
}

// Runs IsAdministrator in a child that has dropped to user nobody with the given groups.
int CheckAsNobody(const std::vector<gid_t>& groups) {
  const pid_t child = fork();
  if (child == 0) {
    // The groups and the group id must change before the user id, since an unprivileged user may
    // no longer call setgroups or setgid. Any failure exits with 2, which can't be confused with a
    // 0 or 1 answer.
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(2);
    }
    _exit(IsAdministrator() ? 1 : 0);
  }
  int status = 0;
  // A result of -1 means the fork failed, the wait failed, or the child didn't exit normally.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AdministratorTest, TheProcessIsCheckedByItsUserAndGroups) {
  if (!test::RunningAsRoot()) {
    GTEST_SKIP() << "changing user and groups needs root";
  }
  EXPECT_TRUE(IsAdministrator());
  EXPECT_EQ(CheckAsNobody({}), 0) << "nobody without groups";
  group* sudo = getgrnam("sudo");
  // Systems name the administrators' group differently, so wheel is tried when there is no sudo
  // group.
  if (sudo == nullptr) sudo = getgrnam("wheel");
  if (sudo == nullptr) GTEST_SKIP() << "neither a sudo nor a wheel group exists here";
  const gid_t administrators = sudo->gr_gid;
  EXPECT_EQ(CheckAsNobody({100, administrators}), 1) << "nobody in " << sudo->gr_name;
}

}  // namespace
}  // namespace brindle
