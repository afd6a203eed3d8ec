/*
 * Has the system's own Windows PowerShell judge a setup program and accepts it only on a full
 * answer. checkSetup finds the interpreter and hands it to runSignatureCheck, which builds the
 * script, passes the path, version and hash as environment variables and waits for the end. The
 * exit status and then the output, through genuineAnswer, must both agree. An error on the way
 * comes back as a failed Status.
 */
#include "platform/setup_check.hpp"

#include "base/text.hpp"
#include "platform/windows/process_win.hpp"
#include "platform/windows/signature.hpp"

#ifndef VEDAD_SIGNER_PIN
#define VEDAD_SIGNER_PIN ""
#endif

namespace vedad::platform {

namespace win {

// Ends with exit code 1 at the first failing check; any error inside ends it non-zero too. Only
// the last line, which repeats the file's hash, tells a real answer from a program that merely
// exits with 0.
std::string signatureScript(std::string_view pin) {
  // The values that change per call are read from the environment, so they never become script
  // text and need no quoting. 'Stop' turns cmdlet errors into exceptions, which end in exit 2.
  // PowerShell's -ne ignores case, so hex digits match in either case.
  std::string script = R"(
$ErrorActionPreference = 'Stop'
try {
  $path = $env:KR570_SETUP_PATH
  $signature = Get-AuthenticodeSignature -LiteralPath $path
  if ($signature.Status -ne 'Valid' -or $null -eq $signature.TimeStamperCertificate) { exit 1 }
  $sha = [System.Security.Cryptography.SHA256]::Create()
  $signer = -join ($sha.ComputeHash($signature.SignerCertificate.RawData) | ForEach-Object { $_.ToString('X2') })
  if ($signer -ne 'PIN') { exit 1 }
  $info = (Get-Item -LiteralPath $path).VersionInfo
  if ($info.ProductName -ne 'KR570 Vedad') { exit 1 }
  if ($info.ProductVersion -ne $env:KR570_SETUP_VERSION) { exit 1 }
  $hash = (Get-FileHash -LiteralPath $path -Algorithm SHA256).Hash
  if ($hash -ne $env:KR570_SETUP_SHA) { exit 1 }
  [Console]::Out.WriteLine('KR570-GENUINE ' + $hash)
  exit 0
} catch { exit 2 }
)";
  // Replaces the first "PIN" in the script, the one in the signer comparison; the same letters
  // placed further up would take the pin instead.
  script.replace(script.find("PIN"), 3, pin);
  return script;
}

Result<std::string> systemPowerShell() {
  auto folder = systemFolder();
  if (!folder) return std::unexpected(folder.error());
  return narrow(*folder) + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

Status runSignatureCheck(const std::string& interpreter, const std::string& path,
                         const std::string& version, const std::string& hash,
                         std::chrono::milliseconds time) {
  Launch launch{
      .Program = interpreter,
      .Args = {"-NoProfile", "-NonInteractive", "-Command", signatureScript(VEDAD_SIGNER_PIN)},
      .Vars = {{"KR570_SETUP_PATH", path},
               {"KR570_SETUP_VERSION", version},
               {"KR570_SETUP_SHA", hash}},
      .Hidden = true,
      .Capture = true};
  auto done = runAndWait(std::move(launch), time);
  if (!done) return std::unexpected(done.error());
  if (done->Status != 0) return fail(interpreter + ": exit status " + std::to_string(done->Status));
  if (!genuineAnswer(done->Output, hash)) return fail(interpreter + ": no signature answer");
  return {};
}

bool genuineAnswer(std::string_view output, std::string_view hash) {
  // WriteLine ends the answer with a line break, which would otherwise leave an empty last line.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.remove_suffix(1);
  }
  // With no line break left, find_last_of gives npos, and npos + 1 is 0: the whole output is the
  // last line.
  std::string_view last = output.substr(output.find_last_of('\n') + 1);
  constexpr std::string_view kAnswer = "KR570-GENUINE ";
  // A SHA-256 is 64 hex digits; without the length test an empty hash would match the bare prefix.
  return hash.size() == 64 && last.starts_with(kAnswer) &&
         equalFold(last.substr(kAnswer.size()), hash);
}

}  // namespace win

// The unnamed string and int play no part in the Windows check.
Status checkSetup(const std::string&, const std::string& path, int, const std::string& version,
                  const std::string& hash, std::chrono::milliseconds time) {
  auto interpreter = win::systemPowerShell();
  if (!interpreter) return std::unexpected(interpreter.error());
  return win::runSignatureCheck(*interpreter, path, version, hash, time);
}

}  // namespace vedad::platform
