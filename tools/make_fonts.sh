#!/bin/sh
# Copies the five embedded typefaces and their licences from the Debian font
# packages into resources/fonts/. The copies are committed, so this only needs
# running again when the faces change.
#
#   apt-get install fonts-ebgaramond-extra fonts-freefont-ttf
#   tools/make_fonts.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/resources/fonts"
garamond=/usr/share/fonts/truetype/ebgaramond
freefont=/usr/share/fonts/truetype/freefont

mkdir -p "$out"

# Display roman, display italic, display small capitals.
for face in EBGaramond12-Regular EBGaramond12-Italic EBGaramondSC12-Regular; do
    cp "$garamond/$face.ttf" "$out/$face.ttf"
done

# Text regular and italic: FreeSerif carries the planet signs and the other
# symbols the views draw, which the Garamond faces lack.
for face in FreeSerif FreeSerifItalic; do
    cp "$freefont/$face.ttf" "$out/$face.ttf"
done

# Prints the licence paragraph that follows the line "$2" in the Debian
# copyright file $1 as plain text: continuation lines lose their leading
# space (and the OFL its extra indent), " ." becomes an empty line.
licence_text() {
    # The same "License:" line may also head a file stanza with no text of
    # its own; the last paragraph that carries text wins.
    awk -v head="$2" '
        $0 == head { on = 1; text = ""; next }
        on && (/^[^ ]/ || /^$/) { on = 0; if (text != "") found = text; next }
        on { sub(/^ /, ""); if ($0 == ".") $0 = ""; sub(/^   /, ""); text = text $0 "\n" }
        END { if (on && text != "") found = text; printf "%s", found }
    ' "$1"
}

{
    echo "EB Garamond"
    echo "Copyright 2010-2012 Georg Duffner (http://www.georgduffner.at)"
    echo
    licence_text /usr/share/doc/fonts-ebgaramond-extra/copyright "License: OFL-1.1"
} > "$out/EBGaramond-OFL.txt"

{
    echo "GNU FreeFont"
    echo "Copyright 2002-2012 GNU FreeFont contributors"
    echo
    licence_text /usr/share/doc/fonts-freefont-ttf/copyright "License: GPL-3+ with Special Font Exception"
} > "$out/FreeFont-LICENSE.txt"

cp /usr/share/common-licenses/GPL-3 "$out/FreeFont-GPL-3.txt"

chmod 644 "$out"/*
ls -l "$out"
