#!/usr/bin/env python3
"""Writes the manual page and the bash completion of zorvan-polling from the program's own
help texts, so that neither can fall behind the command line.

    cli_docs.py man EXECUTABLE VERSION OUT
    cli_docs.py completion EXECUTABLE OUT

Every command's `--help` is asked of the built executable; the manual shows each one as
the program prints it, and the completion learns from them the commands, their options,
the values an option is limited to, and the sections and keys of `preferences set`.
"""
import re
import subprocess
import sys

SECTION_RE = re.compile(r"^(\w[\w ]*):$")
CHOICES_RE = re.compile(r"\{([^{}]*)\}")
# The type that follows an option taking a value: TEXT, INT, TEXT:{a,b}, INT:INT in [1 - 9].
VALUE_TYPE_RE = re.compile(r"^[A-Z][A-Z0-9_]*(:|$)")


def help_text(exe, path):
    result = subprocess.run([exe, *path, "--help"], capture_output=True, text=True,
                            env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"}, check=False)
    if result.returncode != 0:
        sys.exit(f"{exe} {' '.join(path)} --help failed: {result.stderr.strip()}")
    # The usage lines name the program as it was started: here, the built file.
    return result.stdout.replace(exe, "zorvan-polling")


def sections(text):
    """The indented lines of each titled section ("Options", "Subcommands", "Keys", ...)."""
    found, current = {}, None
    for line in text.splitlines():
        title = SECTION_RE.match(line)
        if title:
            current = found.setdefault(title.group(1), [])
        elif current is not None and line.startswith("  ") and line.strip():
            current.append(line)
        elif not line.strip():
            current = None
    return found


class Command:
    def __init__(self, exe, path):
        self.path = path
        self.text = help_text(exe, path)
        parts = sections(self.text)
        self.options, self.choices = {}, {}
        for line in parts.get("Options", []):
            head = re.split(r"\s{2,}", line.strip())[0].split()
            for name in head[0].split(","):
                if name.startswith("-"):
                    self.options[name] = True
                    # An option that takes a value: its choices, or none to offer.
                    if len(head) > 1 and VALUE_TYPE_RE.match(head[1]):
                        choice = CHOICES_RE.search(head[1])
                        self.choices[name] = choice.group(1).split(",") if choice else []
        self.positionals = [line.split()[0] for line in parts.get("Positionals", [])]
        self.keys = [line.split()[:2] for line in parts.get("Keys", [])]
        names = [line.split()[0] for line in parts.get("Subcommands", [])]
        self.children = [Command(exe, path + [n]) for n in names]

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def roff_verbatim(text):
    out = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


MAN_HEAD = r""".TH ZORVAN-POLLING 1 "" "zorvan-polling {version}" "User Commands"
.SH NAME
zorvan-polling \- the polling module of the Zorvan POS back office
.SH SYNOPSIS
.B zorvan-polling
[\fB\-\-home\fR \fIDIR\fR] [\fB\-\-yes\fR]
.br
.B zorvan-polling
[\fB\-\-home\fR \fIDIR\fR] [\fB\-\-yes\fR] \fICOMMAND\fR ...
.SH DESCRIPTION
Exchanges a store's data with the other stores of the chain: it builds a package per
station from the store's central Firebird databases (process\-out), moves the packages
through the chain's FTP server, takes in the packages it receives (process\-in), runs all of
this on a schedule and logs every run. Without a command it opens the desktop program.
.PP
Everything an installation keeps lives in its program directory: the folder of the
executable, or the one named by \fB\-\-home\fR or \fBZORVAN_POLLING_HOME\fR.
Every message box of the desktop program becomes a line on standard error; questions are
answered No unless \fB\-\-yes\fR is given.
.SH OPTIONS
.nf
{top}
.fi
.SH COMMANDS
"""

MAN_TAIL = r""".SH ENVIRONMENT
.TP
.B ZORVAN_POLLING_HOME
The program directory, when \fB\-\-home\fR is not given.
.SH FILES
In the program directory:
.TP
.B Register.ini
The store identity.
.TP
.B Polling.ini
Every setting of the polling module, readable by its owner only.
.TP
.B Database.ini
Optional: the Firebird connection strings of the four central databases.
.TP
.B DB/
The central databases of the embedded engine, and the polling root \fBDB/Polling/\fR.
.TP
.B Log/Polling/
The polling log and one log per station.
.SH EXIT STATUS
0 when the command completed, 1 when it stopped on an error or a refusal, 2 for a usage
error.
.SH SEE ALSO
.BR gbak (1),
.BR systemd.service (5),
.BR logrotate (8)
"""


def write_man(root, version, out):
    page = MAN_HEAD.replace("{version}", version).replace("{top}", roff_verbatim(root.text))
    for command in list(root.walk())[1:]:
        page += ".SS " + " ".join(command.path) + "\n.nf\n" + roff_verbatim(command.text) + "\n.fi\n"
    page += MAN_TAIL
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


COMPLETION = r"""# bash completion of zorvan-polling, made from its help texts.

declare -gA _zorvan_polling_words=(
{words}
)
declare -gA _zorvan_polling_values=(
{values}
)
_zorvan_polling_keys='{keys}'

# Store codes from the installation named on the command line (or ZORVAN_POLLING_HOME):
# its stations, or its stores for the commands that take any store.
_zorvan_polling_codes() {
    local home=$1 list=$2
    local -a cmd=(zorvan-polling)
    [[ -n $home ]] && cmd+=(--home "$home")
    "${cmd[@]}" "$list" 2>/dev/null | awk 'NR > 1 && length($1) <= 4 { print $1 }'
}

_zorvan_polling() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path="" home=${ZORVAN_POLLING_HOME:-} positional=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == --home ]]; then
            home=${COMP_WORDS[i+1]}; ((i++)); continue
        fi
        if [[ $word == -* ]]; then
            [[ -n ${_zorvan_polling_values["@$path $word"]+x} ]] && ((i++))
            continue
        fi
        if [[ -n ${_zorvan_polling_words["@${path:+$path }$word"]+x} ]]; then
            path=${path:+$path }$word; positional=0
        else
            ((positional++))
        fi
    done
    case $prev in
        --home|--polling-path) compopt -o dirnames 2>/dev/null; COMPREPLY=(); return ;;
        --station) COMPREPLY=($(compgen -W "$(_zorvan_polling_codes "$home" stations)" -- "$cur")); return ;;
        --add-store) COMPREPLY=($(compgen -W "$(_zorvan_polling_codes "$home" stores)" -- "$cur")); return ;;
    esac
    if [[ -n ${_zorvan_polling_values["@$path $prev"]+x} ]]; then
        COMPREPLY=($(compgen -W "${_zorvan_polling_values["@$path $prev"]}" -- "$cur"))
        return
    fi
    if [[ $cur != -* ]]; then
        case "$path:$positional" in
            "station set:0"|"stores remove:0")
                COMPREPLY=($(compgen -W "$(_zorvan_polling_codes "$home" stores)" -- "$cur")); return ;;
            "station remove:0")
                COMPREPLY=($(compgen -W "$(_zorvan_polling_codes "$home" stations)" -- "$cur")); return ;;
            "preferences set:0")
                COMPREPLY=($(compgen -W "$(printf '%s\n' $_zorvan_polling_keys | cut -d/ -f1 | sort -u)" -- "$cur"))
                return ;;
            "preferences set:1")
                local section=${COMP_WORDS[COMP_CWORD-1]^^}
                COMPREPLY=($(compgen -W "$(printf '%s\n' $_zorvan_polling_keys | awk -F/ -v s="$section" '$1 == s { print $2 }')" -- "$cur"))
                return ;;
        esac
    fi
    COMPREPLY=($(compgen -W "${_zorvan_polling_words["@$path"]}" -- "$cur"))
}
complete -F _zorvan_polling zorvan-polling
"""


def bash_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def write_completion(root, out):
    words, values, keys = [], [], []
    for command in root.walk():
        path = " ".join(command.path)
        options = [o for o in command.options if o != "-h"]
        subcommands = [c.path[-1] for c in command.children]
        words.append(f"    [{bash_quote('@' + path)}]={bash_quote(' '.join(subcommands + options))}")
        for option, choices in command.choices.items():
            values.append(f"    [{bash_quote('@' + path + ' ' + option)}]={bash_quote(' '.join(choices))}")
        keys += [f"{section}/{key}" for section, key in command.keys]
    text = (COMPLETION.replace("{words}", "\n".join(words)).replace("{values}", "\n".join(values))
            .replace("{keys}", " ".join(keys)))
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "man":
        write_man(Command(sys.argv[2], []), sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "completion":
        write_completion(Command(sys.argv[2], []), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
