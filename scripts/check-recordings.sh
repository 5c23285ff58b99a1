#!/usr/bin/env bash
# Decodes the shared real recordings with bina-decode (the window's default settings) and says,
# for each, whether it gives what the recordings' own README says it should. Nothing of the
# recordings is copied; no test depends on them.
# Usage: scripts/check-recordings.sh DIR [BINA_DECODE]
#   DIR          the folder that holds the six recordings
#   BINA_DECODE  the decoder to run (default: build/tools/bina-decode, built when missing)
# Exit status: 0 when every recording is decoded right, 1 when one is not, 2 on a usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
  sed -n '5,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
dir=$1
decoder=${2:-$root/build/tools/bina-decode}
if [ ! -x "$decoder" ]; then
  "$root/scripts/build.sh" "$root/build" >/dev/null
  cmake --build "$root/build" --target bina-decode >/dev/null
fi

# What each recording should give, in order: "caller NUMBER|NAME" (an empty NAME: none sent)
# and "waiting" for a message-waiting indication, which must not be reported as a caller. A "+"
# at the end lets the last entry come again: the NTT recording holds two calls, and its exchange
# sends the caller ID several times in each (nine frames in all, each with a good CRC).
declare -A expected=(
  [fskcid_test1.flac]="caller 4806343526|Cell Phone   AZ"
  [fskcid_CID-3.flac]="caller 8901234567|Susan Jones"
  [Bell-202-CallerID.flac]="caller 16710|16710;waiting"
  [2018-04-20-fax-rx.flac]="caller VFAX|admin;waiting"
  [2018-04-07-svip-ch0-ntt.flac]="caller 08070232646|;caller 08070232646|+"
  [DTMF-Brazil.flac]="caller 1014310987654321|"
)
order=(fskcid_test1.flac fskcid_CID-3.flac Bell-202-CallerID.flac 2018-04-20-fax-rx.flac
       2018-04-07-svip-ch0-ntt.flac DTMF-Brazil.flac)

# bina-decode's lines, reduced to the same form. Any event kind naming message waiting counts as
# one; a malformed message is counted apart, as noise, and does not by itself make a miss.
summarise() {
  sed -n \
    -e 's/^[0-9.]* caller-id .*number=\([^ ]*\) name="\([^"]*\)".*/caller \1|\2/p' \
    -e 's/^[0-9.]* [a-z-]*waiting.*/waiting/p' |
    paste -sd';' -
}

# Whether the events got are the ones wanted, the last of them repeated where it ends in "+".
matches() {
  local want=$1 got=$2
  [ "${want%+}" = "$want" ] && { [ "$got" = "$want" ]; return; }
  local -a w g
  IFS=';' read -ra w <<<"${want%+}"
  IFS=';' read -ra g <<<"$got"
  [ ${#g[@]} -ge ${#w[@]} ] || return 1
  local i last=$((${#w[@]} - 1))
  for i in "${!g[@]}"; do
    [ "${g[$i]}" = "${w[$((i < last ? i : last))]}" ] || return 1
  done
}

right=0
for file in "${order[@]}"; do
  path=$dir/$file
  if [ ! -f "$path" ]; then
    printf 'MISSING  %s\n' "$file"
    continue
  fi
  out=$("$decoder" "$path")
  got=$(summarise <<<"$out")
  malformed=$(grep -c ' malformed ' <<<"$out" || true)
  noise=""
  [ "$malformed" -gt 0 ] && noise=" ($malformed malformed)"
  if matches "${expected[$file]}" "$got"; then
    right=$((right + 1))
    printf 'RIGHT    %s%s\n' "$file" "$noise"
  else
    printf 'WRONG    %s%s\n         expected: %s\n         got:      %s\n' "$file" "$noise" \
      "${expected[$file]}" "${got:-nothing}"
  fi
done
printf '%d of %d recordings decoded right\n' "$right" "${#order[@]}"
[ "$right" -eq "${#order[@]}" ]
