#!/usr/bin/env bash
# check_windows_installer.sh WINE_RUN STATE_DIR SETUP EXECUTABLE APP_ID VERSION
# The per-user installer under wine: a silent install lays out the program, the loader, the uninstaller, the
# Start-menu shortcut, the scheme's registration and the uninstall entry, with no administrator rights; a
# silent uninstall removes all of it and the web view's cache, and leaves the user's library and settings.
set -euo pipefail

wine_run=$1 state=$2 setup=$3 executable=$4 app_id=$5 version=$6
rm -rf "$state"
mkdir -p "$state"

fail() { echo "FAIL: $*" >&2; exit 1; }
run() { "$wine_run" "$state" "$@"; }
reg_value() { run reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'; }
reg_present() { run reg query "$1" >/dev/null 2>&1; }

run "$setup" /S || fail "the silent install ended with $?"

user_dir=$(find "$state/prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
[ -n "$user_dir" ] || fail "no user profile in the wine prefix"
install_dir="$user_dir/AppData/Local/Programs/KESTRUNE"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KESTRUNE.lnk"
windows_install_dir='C:\users\'"$(basename "$user_dir")"'\AppData\Local\Programs\KESTRUNE'

for file in kestrune.exe WebView2Loader.dll uninstall.exe; do
    [ -f "$install_dir/$file" ] || fail "$file is not installed in $install_dir"
done
cmp -s "$install_dir/kestrune.exe" "$executable" || fail "the installed program is not the one built"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"

command=$(reg_value 'HKCU\Software\Classes\kestrune\shell\open\command')
[ "$command" = "\"$windows_install_dir\\kestrune.exe\" \"%1\"" ] || fail "the scheme's command is '$command'"
[ "$(reg_value 'HKCU\Software\Classes\kestrune')" = "URL:kestrune" ] || fail "the scheme is not a URL scheme"
uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_id"
run reg query "$uninstall_key" /v DisplayVersion | tr -d '\r' | grep -q "REG_SZ[[:space:]]*$version\$" ||
    fail "the uninstall entry does not give version $version"
reg_present 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"$app_id" &&
    fail "the installer wrote to the machine's hive"

# The installer's own version record matches the program's.
version_record=$(x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$setup" /dev/stdout |
    iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n')
grep -qx "$version" <<<"$version_record" && grep -qx "KESTRUNE" <<<"$version_record" ||
    fail "the installer's version record does not give $version"

# What the user made, and what the program cached, before the uninstall.
mkdir -p "$user_dir/Documents/KESTRUNE" "$user_dir/AppData/Roaming/$app_id" "$user_dir/AppData/Local/$app_id/WebView2"
echo sample >"$user_dir/Documents/KESTRUNE/kick.wav"
echo '{}' >"$user_dir/AppData/Roaming/$app_id/settings.json"
echo cache >"$user_dir/AppData/Local/$app_id/WebView2/cache"

# The uninstaller reruns itself from a temporary copy: wait for that copy to end.
WINE_RUN_WAIT=1 run "$install_dir/uninstall.exe" /S || fail "the silent uninstall ended with $?"

[ ! -e "$install_dir" ] || fail "the program folder is left: $(ls -A "$install_dir")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
reg_present 'HKCU\Software\Classes\kestrune' && fail "the scheme's registration is left"
reg_present "$uninstall_key" && fail "the uninstall entry is left"
[ ! -e "$user_dir/AppData/Local/$app_id" ] || fail "the web view's cache is left"
[ -f "$user_dir/Documents/KESTRUNE/kick.wav" ] || fail "the user's library file went"
[ -f "$user_dir/AppData/Roaming/$app_id/settings.json" ] || fail "the user's settings went"
echo "installer: installed, checked and removed cleanly"
