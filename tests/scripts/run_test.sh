#!/bin/bash
# scripts/run's dry run, as root: by itself (no sudo user, or sudo from
# root) it names the system user and the folder the bot would run as and in,
# and creates neither; under sudo from a normal user it goes on as that user
# in bot-home/. The script runs from a copy of the checkout whose
# scripts/setup-deps and cmake are stand-ins, so nothing is installed or
# built.
#
# Usage: run_test.sh SOURCE_DIR
# Needs root; exits 77 (skipped) without it.
set -uo pipefail

source_dir="$1"
run_user=zorvikrun
run_home=/var/lib/zorvikrun
run_binary=/usr/local/lib/zorvikrun/zorvik

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the root cases of scripts/run need root" >&2
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The copy belongs to "nobody", the sudo user of the last case, who makes
# bot-home/ in it.
top="$(mktemp -d /tmp/zorvik-run-test.XXXXXX)"
trap 'rm -rf "$top"' EXIT
mkdir "$top/scripts" "$top/stubs"
cp "$source_dir/scripts/run" "$top/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$top/scripts/setup-deps"
cp "$top/scripts/setup-deps" "$top/stubs/cmake"
chmod 0755 "$top" "$top/scripts/run" "$top/scripts/setup-deps" "$top/stubs/cmake"
chown -R nobody "$top"

# A machine where scripts/run already ran keeps its user and folder: the
# dry run must leave both as they are, and say nothing of creating them.
had_user="$(getent passwd "$run_user" >/dev/null && echo yes)"
had_home="$([ -e "$run_home" ] && echo yes)"
had_binary="$([ -e "$run_binary" ] && echo yes)"

# SUDO_USER ("-" for none) | a line the dry run must print
cases=(
    "-|dry run: would run $run_binary as $run_user in $run_home"
    "root|dry run: would run $run_binary as $run_user in $run_home"
    "nobody|dry run: would run $top/build-release/zorvik in $top/bot-home"
)
for case in "${cases[@]}"; do
    sudo_user="${case%%|*}"
    expected="${case#*|}"
    sudo_env=(-u SUDO_USER)
    [ "$sudo_user" = - ] || sudo_env=(SUDO_USER="$sudo_user")
    env "${sudo_env[@]}" PATH="$top/stubs:$PATH" ZORVIK_DRY_RUN=1 "$top/scripts/run" \
        >"$top/stdout" 2>"$top/stderr"
    status=$?
    what="ZORVIK_DRY_RUN=1 scripts/run as root with SUDO_USER ${sudo_user/#-/unset}"
    if [ "$status" -ne 0 ] || ! grep -qxF "$expected" "$top/stdout"; then
        fail "expected $what to exit 0 printing '$expected', got status $status, stdout: $(cat "$top/stdout") stderr: $(cat "$top/stderr")"
    fi
    if [ "$sudo_user" = nobody ]; then
        continue
    fi
    grep -qF "$run_home/masterkeys" "$top/stderr" ||
        fail "expected $what to say where masterkeys goes ($run_home/masterkeys), stderr: $(cat "$top/stderr")"
    if [ -z "$had_user" ]; then
        grep -qF "would create the system user $run_user (home $run_home," "$top/stdout" ||
            fail "expected $what to name the user it would create, stdout: $(cat "$top/stdout")"
        ! getent passwd "$run_user" >/dev/null || fail "expected $what to create no user, $run_user exists now"
    fi
    [ -n "$had_home" ] || [ ! -e "$run_home" ] || fail "expected $what to create no folder, $run_home exists now"
    [ -n "$had_binary" ] || [ ! -e "$run_binary" ] || fail "expected $what to copy no binary, $run_binary exists now"
    [ ! -e "$top/bot-home" ] || fail "expected $what to leave bot-home/ alone, it made one"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "scripts/run: dry runs as root, alone and under sudo, pick the expected user and folder"
