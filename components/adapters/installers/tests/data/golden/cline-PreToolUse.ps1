# Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
# Tam Boa Cline PreToolUse hook.
# The editor runs Documents/Cline/Hooks/PreToolUse.ps1.
# Exit 0 with no JSON leaves Cline's own decision. A lifecycle event answers at once.
$json = [Console]::In.ReadToEnd()
$utf8 = New-Object System.Text.UTF8Encoding $false
$psi = New-Object System.Diagnostics.ProcessStartInfo
$psi.FileName = '/home/ann/.local/share/TamBoa/bin/tam-boa-hook'
$psi.Arguments = '-e cline PreToolUse'
$psi.RedirectStandardInput = $true
$psi.RedirectStandardOutput = $true
$psi.RedirectStandardError = $true
$psi.UseShellExecute = $false
$psi.CreateNoWindow = $true
$psi.StandardOutputEncoding = $utf8
$psi.StandardErrorEncoding = $utf8
try {
  $proc = [System.Diagnostics.Process]::Start($psi)
} catch {
  [Console]::Error.WriteLine($_.Exception.Message)
  exit 1
}
$bytes = $utf8.GetBytes($json)
$proc.StandardInput.BaseStream.Write($bytes, 0, $bytes.Length)
$proc.StandardInput.Close()
$out = $proc.StandardOutput.ReadToEnd()
$err = $proc.StandardError.ReadToEnd()
$proc.WaitForExit()
if ($out.Length -gt 0) { [Console]::Out.Write($out) }
if ($err.Length -gt 0) { [Console]::Error.Write($err) }
exit $proc.ExitCode
