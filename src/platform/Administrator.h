#pragma once
// Whether the program runs with administrator rights: the wizard refuses to start otherwise.
// Here that is the superuser, or a member of one of the groups that the common distributions
// give administrator rights through sudo.

#include <sys/types.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace brindle {

// "sudo" (Debian, Ubuntu), "wheel" (Fedora, Arch, SUSE), "admin" (older Ubuntu, macOS-like setups).
inline constexpr std::array<std::string_view, 3> kAdministratorGroups = {"sudo", "wheel", "admin"};

// The rule itself: effective user id 0, or one of groupNames (the names of the groups the
// process is in) is an administrator group. Names compare exactly (group names are
// case-sensitive).
[[nodiscard]] bool IsAdministratorAccount(uid_t effectiveUser,
                                          std::span<const std::string> groupNames);

// The rule applied to this process: its effective user id, and its effective and supplementary
// groups. False when the groups cannot be read. Any thread; never throws.
[[nodiscard]] bool IsAdministrator();

}  // namespace brindle
