"""A throwaway user: HOME with its own XDG folders, a Documents folder, and a recording fake handler that is
the default for web links, mail links and folders, so the log shows exactly what the opener was asked to open."""

from __future__ import annotations

import hashlib
import os
import stat
from dataclasses import dataclass
from pathlib import Path

OPENER_ID = "kestrune-e2e-opener.desktop"
OPENED_TYPES = ("x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto", "inode/directory")


@dataclass
class TestHome:
    root: Path

    @property
    def home(self) -> Path:
        return self.root / "home"

    @property
    def config(self) -> Path:
        return self.home / ".config"

    @property
    def data(self) -> Path:
        return self.home / ".local" / "share"

    @property
    def cache(self) -> Path:
        return self.home / ".cache"

    @property
    def runtime(self) -> Path:
        return self.root / "runtime"

    @property
    def documents(self) -> Path:
        return self.home / "Documents"

    @property
    def opener_log(self) -> Path:
        return self.root / "opener.log"

    def library(self) -> Path:
        return self.documents / "KESTRUNE"

    def settings_file(self, application_id: str) -> Path:
        return self.config / application_id / "settings.json"

    def create(self) -> None:
        for folder in (self.config, self.data / "applications", self.cache, self.documents):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        (self.config / "user-dirs.dirs").write_text('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')

        script = self.root / "record-open"
        script.write_text(
            "#!/bin/sh\n"
            "# Records what the desktop was asked to open, one argument per line.\n"
            f'for argument in "$@"; do printf \'%s\\n\' "$argument" >> "{self.opener_log}"; done\n'
        )
        script.chmod(script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        (self.data / "applications" / OPENER_ID).write_text(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Recording opener\n"
            f"Exec={script} %u\n"
            f"MimeType={';'.join(OPENED_TYPES)};\n"
            "NoDisplay=true\n"
        )
        (self.config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{kind}={OPENER_ID}\n" for kind in OPENED_TYPES)
        )
        self.opener_log.touch()

    def environment(self, base: dict[str, str]) -> dict[str, str]:
        env = {key: value for key, value in base.items() if not key.startswith(("XDG_", "WAYLAND", "DBUS_"))}
        env.update(
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.data),
            XDG_CACHE_HOME=str(self.cache),
            XDG_RUNTIME_DIR=str(self.runtime),
            XDG_DATA_DIRS="/usr/local/share:/usr/share",
            XDG_CONFIG_DIRS="/etc/xdg",
            GDK_BACKEND="x11",
            GTK_USE_PORTAL="0",
            NO_AT_BRIDGE="1",
            # The application's debug log, on standard error: the checks read it, and a failure can be read
            # from it afterwards.
            KESTRUNE_LOG="debug",
            LANG=base.get("LANG", "C.UTF-8") or "C.UTF-8",
        )
        return env

    def scheme_registered(self, scheme: str) -> bool:
        """Whether a desktop entry in the user's applications folder handles links of `scheme`."""
        wanted = f"x-scheme-handler/{scheme}"
        for entry in (self.data / "applications").glob("*.desktop"):
            if entry.name == OPENER_ID:
                continue
            for line in entry.read_text(errors="replace").splitlines():
                if line.startswith("MimeType=") and wanted in line.removeprefix("MimeType=").split(";"):
                    return True
        return False

    def opened(self) -> list[str]:
        try:
            return self.opener_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def snapshot(self) -> dict[str, tuple]:
        """Every file and folder under Documents and the config folder, with sizes and content hashes."""
        seen: dict[str, tuple] = {}
        for top in (self.documents, self.config):
            for folder, dirs, files in os.walk(top):
                dirs[:] = sorted(d for d in dirs if d != "dconf")
                base = Path(folder)
                seen[str(base.relative_to(self.home))] = ("dir",)
                for name in sorted(files):
                    path = base / name
                    try:
                        seen[str(path.relative_to(self.home))] = ("file", path.stat().st_size, sha256_of(path))
                    except FileNotFoundError:
                        pass  # gone while looking
        return seen


def sha256_of(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def difference(before: dict[str, tuple], after: dict[str, tuple]) -> list[str]:
    changes = []
    for path in sorted(set(before) | set(after)):
        if path not in before:
            changes.append(f"created {path}")
        elif path not in after:
            changes.append(f"removed {path}")
        elif before[path] != after[path]:
            changes.append(f"changed {path}")
    return changes
