/*
 * Starts programs with CreateProcessW and, where asked, waits for them, collects their output and
 * ends them on a time-out. The public functions fill in a Launch that ends up in win::start, which
 * builds the command line, environment and handle list, creates the process suspended and, unless
 * it is detached, puts it in a job before letting it run. win::runAndWait wraps that in a pipe, a
 * reader thread and a time limit. A Descriptor keeps a program file open so that the file behind
 * its path stays the same until it is started.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <thread>

#include "platform/windows/process_win.hpp"

namespace vedad::platform {
namespace {

using win::Handle;
using win::systemError;

// Compares ordinally and without case, independent of locale: Path and PATH are the same name.
bool sameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// This program's environment with vars replacing the variables of the same name (names ignore
// case on Windows), as a block for CreateProcessW.
std::wstring environmentBlock(const Variables& vars) {
  std::vector<std::wstring> entries;
  if (wchar_t* all = ::GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings, closed by an empty one.
    for (wchar_t* e = all; *e != 0; e += wcslen(e) + 1) entries.emplace_back(e);
    ::FreeEnvironmentStringsW(all);
  }
  for (const auto& [name, value] : vars) {
    std::wstring w = win::wide(name);
    // Entries such as "=C:=C:\" keep their leading '='.
    std::erase_if(entries, [&](const std::wstring& e) {
      // The search for '=' starts at index 1, so "=C:=C:\" has the name "=C:" and "PATH=x" has
      // "PATH".
      return sameName(std::wstring_view(e).substr(0, e.find(L'=', 1)), w);
    });
    entries.push_back(w + L"=" + win::wide(value));
  }
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  // The extra null ends the block: the single entry A=1 becomes A=1, null, null.
  block += L'\0';
  return block;
}

// Makes the handle inheritable and adds it to the list once.
void inheritable(std::vector<HANDLE>& list, HANDLE h) {
  // A program without a console may have no standard handles.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  // Output and error are often the same handle, and CreateProcessW rejects a list with duplicates.
  if (std::find(list.begin(), list.end(), h) != list.end()) return;
  // A handle that cannot be made inheritable is left out, because one such entry would make the
  // whole start fail.
  if (::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) list.push_back(h);
}

}  // namespace

const char* const kProgramFile = "KR570 Vedad.exe";

std::string executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    // A truncated path returns the full buffer size, so only a smaller count is a complete path.
    if (n < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), n));
    // The buffer doubles from 260 to 33280, which is tried once before giving up.
    if (buffer.size() > 32768) return "";
    buffer.resize(buffer.size() * 2);
  }
}

// Others may only read the file while it is open: it cannot be changed, moved or deleted.
Result<Descriptor> Descriptor::openRead(const std::string& path) {
  HANDLE h = ::CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(systemError("open", path, ::GetLastError()));
  // On success the descriptor owns the handle, so only the failure branch closes it directly.
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    // _open_osfhandle reports through errno, not GetLastError, hence the fixed code.
    return std::unexpected(systemError("open", path, ERROR_TOO_MANY_OPEN_FILES));
  }
  return Descriptor(fd, path);
}

Descriptor::~Descriptor() {
  // Also closes the Windows handle beneath, which ends the hold on the file.
  if (fd_ >= 0) ::_close(fd_);
}

// The name cannot change while the file is held, so the path names exactly this file.
std::string Descriptor::procPath() const {
  return path_;
}

namespace win {

Result<Started> start(const Launch& launch) {
  std::wstring application = wide(launch.Program);
  // The first argument is only the name the program sees; the file that runs is passed to
  // CreateProcessW separately.
  std::vector<std::string> all{launch.Name.empty() ? launch.Program : launch.Name};
  all.insert(all.end(), launch.Args.begin(), launch.Args.end());
  std::u16string line16 = commandLine(all);
  std::wstring line(line16.begin(), line16.end());
  std::wstring environment = environmentBlock(launch.Vars);
  std::wstring dir = wide(launch.Dir);

  // Only the standard streams and the one handle asked for reach the program.
  std::vector<HANDLE> handles;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = launch.Output != nullptr ? launch.Output : ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {in, out, err, launch.Inherit}) inheritable(handles, h);

  // This call is meant to fail: it only reports the bytes needed for one attribute.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return std::unexpected(systemError("start", launch.Program, ::GetLastError()));
  }
  // The attribute keeps a pointer to the handles, not a copy, so the vector must stay unchanged
  // until the process is created. With no handles, inheritance is switched off instead.
  if (!handles.empty()) {
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                handles.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  info.lpAttributeList = attributes;
  // Suspended, so the program cannot start children before it is in its job.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (launch.Hidden) {
    info.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    info.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  if (launch.Detached) flags |= CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB;

  PROCESS_INFORMATION pi{};
  auto create = [&](DWORD f) {
    return ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr,
                            handles.empty() ? FALSE : TRUE, f, environment.data(),
                            dir.empty() ? nullptr : dir.c_str(), &info.StartupInfo, &pi);
  };
  BOOL ok = create(flags);
  // A job that forbids breaking away still lets the program start inside it.
  if (!ok && launch.Detached && ::GetLastError() == ERROR_ACCESS_DENIED) {
    ok = create(flags & ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB));
  }
  // Saved before the clean-up call can change it.
  DWORD code = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!ok) return std::unexpected(systemError("start", launch.Program, code));

  // Owned from here on, so every later return closes the process and thread handles.
  Started started{Handle(pi.hProcess), Handle()};
  Handle thread(pi.hThread);
  if (!launch.Detached) {
    // Everything the program starts stays in its job, so a time-out ends all of it.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle ends everything in the job, so the caller must keep Started.Job
    // for as long as the program should run.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.valid() ||
        !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) ||
        !::AssignProcessToJobObject(job.get(), pi.hProcess)) {
      // The process is still suspended and would otherwise linger forever, so it is ended here.
      code = ::GetLastError();
      ::TerminateProcess(pi.hProcess, 1);
      return std::unexpected(systemError("start", launch.Program, code));
    }
    started.Job = std::move(job);
  }
  ::ResumeThread(thread.get());
  return started;
}

Result<Finished> runAndWait(Launch launch, std::chrono::milliseconds timeout) {
  // A relative path would depend on the current folder, so it is refused before anything is
  // created.
  if (!absolutePath(launch.Program)) {
    return fail("start " + launch.Program + ": not an absolute path");
  }
  Handle readEnd, writeEnd;
  std::string output;
  if (launch.Capture) {
    // Both ends start out not inheritable; start makes only the write end inheritable, through
    // launch.Output.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &sa, 0)) {
      return std::unexpected(systemError("pipe", launch.Program, ::GetLastError()));
    }
    readEnd.reset(r);
    writeEnd.reset(w);
    launch.Output = w;
  }
  auto started = start(launch);
  // Only the program holds the pipe's write end now, so its end of output is the pipe's end.
  writeEnd.reset();
  if (!started) return std::unexpected(started.error());
  std::thread reader;
  if (readEnd.valid()) {
    // Reads while the main thread waits; otherwise a program that fills the pipe would block and
    // never exit.
    reader = std::thread([&] {
      char buf[4096];
      DWORD n = 0;
      while (::ReadFile(readEnd.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
        // Past the limit the loop still reads but discards, to keep the program from blocking.
        // With 65000 bytes held, a read of 4096 adds only 536.
        if (output.size() < kMaxOutput)
          output.append(buf, std::min<std::size_t>(n, kMaxOutput - output.size()));
      }
    });
  }
  // Capped one below INFINITE, so a huge timeout never turns into an endless wait.
  DWORD wait = static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  DWORD waited = ::WaitForSingleObject(started->Process.get(), wait);
  // Ending a job does not wait for its processes, so the program gets up to five more seconds to
  // disappear.
  if (waited != WAIT_OBJECT_0) {
    ::TerminateJobObject(started->Job.get(), 1);
    ::WaitForSingleObject(started->Process.get(), 5000);
  }
  // The job's end closes every copy of the pipe's write end.
  started->Job.reset();
  // Joined only after the job is closed, since a surviving child could hold the pipe open and
  // block the reader. After this, output belongs to this thread alone.
  if (reader.joinable()) reader.join();
  if (waited != WAIT_OBJECT_0) {
    return fail(launch.Program + ": killed after " + std::to_string(timeout.count()) + " ms");
  }
  DWORD exit = 0;
  if (!::GetExitCodeProcess(started->Process.get(), &exit)) {
    return std::unexpected(systemError("wait", launch.Program, ::GetLastError()));
  }
  return Finished{static_cast<int>(exit), std::move(output)};
}

bool absolutePath(const std::string& p) {
  // C:\x and C:/x pass; C:x does not, because it depends on the current folder of that drive.
  return (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
          (p[2] == '\\' || p[2] == '/')) ||
         p.starts_with("\\\\");
}

}  // namespace win

Result<int> runAndWait(const std::string& program, const std::vector<std::string>& args,
                       const Variables& vars, std::chrono::milliseconds timeout, int inherit) {
  win::Launch launch{.Program = program, .Args = args, .Vars = vars};
  // The handle is borrowed: the caller's descriptor still owns it and must stay open during the
  // call. A negative number means nothing extra to inherit.
  if (inherit >= 0) launch.Inherit = reinterpret_cast<HANDLE>(::_get_osfhandle(inherit));
  auto done = win::runAndWait(std::move(launch), timeout);
  if (!done) return std::unexpected(done.error());
  return done->Status;
}

Status startDetached(const Descriptor& program, const std::string& name,
                     const std::vector<std::string>& args, const std::string& dir) {
  // The returned handles close when this function returns; a detached start has no job, so the
  // program runs on.
  auto started = win::start(
      {.Program = program.procPath(), .Name = name, .Args = args, .Dir = dir, .Detached = true});
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace vedad::platform
