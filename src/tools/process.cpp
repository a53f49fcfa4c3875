/*
 * Lists, filters, sorts and ends processes. Each row holds the working set twice, as text for
 * display and as raw bytes for ordering. searchProcesses sorts its own copy, so the caller's rows
 * keep their order.
 */
#include "tools/process.hpp"

#include <algorithm>

#include "core/strutil.hpp"
#include "tools/sysinfo.hpp"

namespace tulvo {

std::string formatProcessMem(uint64_t bytes) { return formatSizeText(bytes); }

std::vector<ProcessInfo> getProcesses(os::Processes& procs) {
  std::vector<ProcessInfo> out;
  for (auto& p : procs.list())
    out.push_back({p.pid, std::move(p.name), formatProcessMem(p.workingSet), p.workingSet});
  return out;
}

void sortProcessesByMem(std::vector<ProcessInfo>& rows) {
  // Compares the raw bytes, since as text "9.0 MB" would rank above "10.0 MB". Equal sizes keep
  // their order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ProcessInfo& a, const ProcessInfo& b) { return a.memRaw > b.memRaw; });
}

std::vector<ProcessInfo> searchProcesses(const std::vector<ProcessInfo>& rows,
                                         const std::string& query) {
  std::string q = toLowerAscii(query);
  std::vector<ProcessInfo> out;
  for (const auto& r : rows)
    if (contains(toLowerAscii(r.name), q)) out.push_back(r);
  sortProcessesByMem(out);
  return out;
}

Status killProcess(os::Processes& procs, uint32_t pid) {
  // The refusals must come before terminate, whose own result is passed on unchanged.
  if (pid == 0 || pid == 1)
    return fail(strformat("cannot terminate process %u: system process", pid));
  if (pid == procs.selfPid())
    return fail(strformat("cannot terminate process %u: that is Tulvo itself", pid));
  return procs.terminate(pid);
}

}  // namespace tulvo
