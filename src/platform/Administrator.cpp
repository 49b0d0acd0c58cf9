#include "platform/Administrator.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace brindle {
namespace {

// The id of the group called name; false when there is none. getgrnam_r, since getgrnam's
// result lives in a buffer shared by every thread.
bool FindGroupId(std::string_view name, gid_t& id) {
  const std::string key(name);
  std::vector<char> buffer(16384);
  for (int attempt = 0; attempt < 8; ++attempt) {
    group entry{};
    group* found = nullptr;
    const int error = getgrnam_r(key.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return false;
    id = found->gr_gid;
    return true;
  }
  return false;
}

// The effective group and the supplementary groups of this process; false when they cannot be read.
bool ProcessGroups(std::vector<gid_t>& groups) {
  const int count = getgroups(0, nullptr);
  if (count < 0) return false;
  groups.resize(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  if (got < 0) return false;
  groups.resize(static_cast<std::size_t>(got));
  groups.push_back(getegid());
  return true;
}

}  // namespace

bool IsAdministratorAccount(uid_t effectiveUser, std::span<const std::string> groupNames) {
  if (effectiveUser == 0) return true;
  return std::any_of(groupNames.begin(), groupNames.end(), [](const std::string& name) {
    return std::find(kAdministratorGroups.begin(), kAdministratorGroups.end(), name) !=
           kAdministratorGroups.end();
  });
}

bool IsAdministrator() {
  try {
    const uid_t user = geteuid();
    if (user == 0) return true;
    std::vector<gid_t> groups;
    if (!ProcessGroups(groups)) return false;
    // Look up the few administrator groups by name rather than every group of the process by
    // id: a directory service can make each lookup slow.
    std::vector<std::string> names;
    for (std::string_view name : kAdministratorGroups) {
      gid_t id = 0;
      if (FindGroupId(name, id) && std::find(groups.begin(), groups.end(), id) != groups.end()) {
        names.emplace_back(name);
      }
    }
    return IsAdministratorAccount(user, names);
  } catch (...) {
    return false;  // out of memory: the check fails, as when the groups cannot be read
  }
}

}  // namespace brindle
