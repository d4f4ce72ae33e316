#!/usr/bin/env bash
# Builds every deliverable in one tree (build-all/dist/<name>/) and plays the sample drawing
# through each one's own host program and driver library, checking that a wrapped job comes out,
# that its library carries what its host generation has (symbols, resource library), in one
# build per code page and form of job name that a non-ASCII document name reaches the job record,
# and for one deliverable that its folder copied elsewhere plays on its own.
# Prints one line per deliverable and a closing count.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" || exit 1
dir="$root/build-all"
# Resource libraries left in an older tree by builds that no longer make them would pass for
# built ones; the build makes again those it still makes.
rm -f "$dir"/dist/*/lib*Res.so
# Only the deliverables: the tree's tests, fuzz-corpus replays and benchmarks are not built.
bash "$root/scripts/build.sh" "$dir" -DZTX_DELIVERABLES=ALL -DZTX_BENCH=OFF -- deliverables >/dev/null || {
  echo "deliverables: the build failed"
  exit 1
}
jobs=$(mktemp -d)
trap 'rm -rf "$jobs"' EXIT
passed=0
failed=0

# Host generation code (60 ... 100) and language letter of each listed deliverable.
declare -A gen lang
while IFS='|' read -r n h l; do
  case $h in 6) c=60 ;; 7) c=70 ;; 7.1) c=71 ;; 8) c=80 ;; 8.1) c=81 ;; 9) c=90 ;; 9.1) c=91 ;; *) c=100 ;; esac
  gen[$n]=$c
  lang[$n]=$l
done < <(grep -o '"gldrv[^"]*"' "$root/cmake/deliverables.cmake" | tr -d '"')

# What a generation's driver library carries, read from its dynamic symbols: each row is a
# symbol and the first host generation that has it ("text" rows: the factory creators' name
# type, 8-bit before host 9.0 and UTF-16 from it on).
symbol_rows=(
  "_ZN22HT_Plotter_Device_Data27set_current_viewport_boundsERK16HT_Int_Rectangle 70"
  "_ZN12HPGL2_Driver24write_merge_transparencyEv 70"
  "_ZN12HPGL2_Driver15clear_pen_cacheEv 80"
  "vorn3ReadHeaderInfo 80" "vorn3GetDatabaseValue 80" "vorn3FilterByPriority 80" "vorn3GetGroupCode 80"
  "vorn3GetHint54 80" "vorn3GetSection16Entry 80" "vorn3GetPrintModeValue22 80"
  "JTRALib_OpenV1 80" "JTRALib_CreateHeaderV1 80" "JTRALib_GetDataV1 80" "JTRALib_CloseV1 80"
  "_ZNK30HT_HPGL2_Plotter_Class_Factory30HD_Create_Plotter_CapabilitiesEPKDsS1_S1_ 90"
  "_ZNK30HT_HPGL2_Plotter_Class_Factory31HD_Create_Plotter_ConfigurationEPKDsS1_S1_ 90"
)
# Faults of one deliverable's generation differences, one line each; nothing when all hold.
check_generation() {
  local name=$1 out=$2 code=${gen[$1]} l=${lang[$1]} syms host_syms row sym from want has
  syms=$(nm -D --defined-only "$out/lib$name.so" | awk '{print $3}')
  for row in "${symbol_rows[@]}"; do
    read -r sym from <<<"$row"
    want=$((code >= from))
    has=$(grep -qx "$sym" <<<"$syms" && echo 1 || echo 0)
    [ "$has" = "$want" ] || echo "$sym: present $has, expected $want"
  done
  # 8-bit names before host 9.0.
  for sym in _ZNK30HT_HPGL2_Plotter_Class_Factory30HD_Create_Plotter_CapabilitiesEPKcS1_S1_ \
             _ZNK30HT_HPGL2_Plotter_Class_Factory31HD_Create_Plotter_ConfigurationEPKcS1_S1_; do
    want=$((code < 90))
    has=$(grep -qx "$sym" <<<"$syms" && echo 1 || echo 0)
    [ "$has" = "$want" ] || echo "$sym: present $has, expected $want"
  done
  # The text converter: every build from host 8.0 on, before it the C, K and R builds only.
  want=0
  { [ "$code" -ge 80 ] || [[ $l == [CKR] ]]; } && want=1
  has=$(grep -qx JTRALib_ToUnicode <<<"$syms" && echo 1 || echo 0)
  [ "$has" = "$want" ] || echo "JTRALib_ToUnicode: present $has, expected $want"
  # The host's plotter device base the program runs with.
  host_syms=$(nm -D --defined-only "$(ldd "$out/ztxplot" | awk '/libztxhost/ {print $3}')" | awk '{print $3}')
  want=$((code >= 70))
  has=$(grep -qx _ZN22HT_Plotter_Device_Data27set_current_viewport_boundsERK16HT_Int_Rectangle <<<"$host_syms" &&
    echo 1 || echo 0)
  [ "$has" = "$want" ] || echo "host set_current_viewport_bounds: present $has, expected $want"
  # The resource library: host 8.0 and later load it at start-up, so it must be beside the
  # driver and found there.
  if [ "$code" -ge 80 ]; then
    [ -e "$out/lib${name}Res.so" ] || echo "no resource library beside the driver"
    ! grep -q "DLL not found\|QDHPGL[0-9]Res" "$jobs/$name.log" || echo "the resource library was not found"
  else
    [ ! -e "$out/lib${name}Res.so" ] || echo "a resource library beside a driver that loads none"
  fi
  # The driver's own dialogs and texts are its language's: its sheet caption is in the library
  # and another language's is not.
  local other=G
  [ "$l" = G ] && other=F
  carries "$out/lib$name.so" "$(caption "$l")" || echo "the caption of language $l is missing"
  ! carries "$out/lib$name.so" "$(caption "$other")" || echo "the caption of language $other is in it"
}

# The sheet caption a language's texts give (res/strings_<letter>.inc).
caption() { sed -n 's/.*kSheetCaption, u"\(.*\)"}.*/\1/p' "$root/res/strings_$1.inc"; }
# Whether a library holds a text as UTF-16 (the NUL bytes dropped on both sides, so that grep
# can take the pattern).
carries() {
  LC_ALL=C grep -qaF "$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | tr -d '\0')" <(tr -d '\0' <"$1")
}

# A non-ASCII document name reaches the job record in the build's form (the job-name item:
# attribute 4, its length, the character set, the text's length in bytes, the text; the record
# keeps the first 32 bytes): UTF-16 (character set 1000) in the builds with wide job names,
# converted from the 8-bit host's code page before host 9.0; otherwise printer text (character
# set 3), in the language's ANSI code page on hosts 9.x and in code page 1252 on host 10. A name
# longer than the 255 bytes a job name holds is cut there between two characters.
#   deliverable -> name|times repeated|encoding of the text sent
declare -A name_case=(
  [gldrvR8]="Чертёж|1|UTF-16BE" [gldrvK8]="도면|1|UTF-16BE" [gldrvC8]="平面图|1|UTF-16BE"
  [gldrvK7]="도|130|UTF-16BE"
  [gldrvj9]="図面|1|CP932" [gldrvj8_9]="図面|1|CP932" [gldrvK9]="도면|1|UTF-16BE" [gldrvK8_9]="도면|1|UTF-16BE"
  [gldrvC9]="平面图|1|UTF-16BE" [gldrvR9]="Чертёж|1|UTF-16BE" [gldrvR8_9]="Чертёж|1|UTF-16BE"
  [gldrvE10]="Café|1|CP1252")
check_job_name() {
  local name=$1 out=$2 drawing="$jobs/$1.draw" job="$jobs/$1.name.job" word times encoding text="" sent charset i
  IFS='|' read -r word times encoding <<<"${name_case[$1]}"
  for ((i = 0; i < times; i++)); do text+=$word; done
  sed "s|^document .*|document $text.dwg|" "$root/samples/sample.draw" >"$drawing"
  cp "$root"/samples/*.ppm "$jobs"/  # the images the drawing names, beside it
  TMPDIR="$jobs/tmp-$name" "$out/ztxplot" "$drawing" -c "$root/samples/sample.cfg" -o "$job" \
    >>"$jobs/$name.log" 2>&1 || { echo "the drawing named $word x $times did not print"; return; }
  sent=$(printf '%s' "$text" | iconv -f UTF-8 -t "$encoding" | head -c 32 | xxd -p | tr -d '\n')
  charset=0003
  [ "$encoding" = UTF-16BE ] && charset=03e8
  xxd -p "$job" | tr -d '\n' |
    grep -q "0004$(printf '%04x' $((${#sent} / 2 + 3)))$charset$(printf '%02x' $((${#sent} / 2)))$sent" ||
    echo "the job name $word x $times is not in the record as $encoding"
}

# A deliverable's folder stands on its own: copied elsewhere, its program and driver load our
# libraries from the copy alone and it plays the sample with the printer-driver folder it holds.
copied=gldrvE8
check_copy() {
  local name=$1 copy="$jobs/copy/$1" job="$jobs/copy/$1.job"
  mkdir -p "$jobs/copy" "$jobs/tmp-copy"
  cp -r "$dir/dist/$name" "$copy" || { echo "the folder could not be copied"; return; }
  ldd "$copy/ztxplot" "$copy/lib$name.so" | awk -v copy="$copy/" \
    '/=>/ && /libztx|libgldrv/ && index($3, copy) != 1 {print "the copy loads " $1 " from " $3}'
  TMPDIR="$jobs/tmp-copy" "$copy/ztxplot" "$root/samples/sample.draw" -c "$root/samples/sample.cfg" -o "$job" \
    >"$jobs/copy/$name.log" 2>&1 && grep -aq "@PJL" "$job" || {
    echo "the copied folder did not play the sample:"
    tail -n 5 "$jobs/copy/$name.log"
  }
}

for out in "$dir"/dist/*/; do
  name=$(basename "$out")
  job="$jobs/$name.job"
  # Each deliverable keeps its job's temporary files apart from the others'.
  mkdir -p "$jobs/tmp-$name"
  # Each plays with what its own folder holds (driver, stand-ins, sample printer-driver folder).
  if TMPDIR="$jobs/tmp-$name" "$out/ztxplot" "$root/samples/sample.draw" -c "$root/samples/sample.cfg" \
       -o "$job" >"$jobs/$name.log" 2>&1 && [ -s "$job" ]; then
    # A wrapped job starts with the job-attribute packets and carries the PJL job inside.
    if grep -aq "@PJL" "$job"; then
      faults=$(
        check_generation "$name" "$out"
        [ -z "${name_case[$name]:-}" ] || check_job_name "$name" "$out"
        [ "$name" != "$copied" ] || check_copy "$name"
      )
      if [ -z "$faults" ]; then
        echo "$name: ok ($(stat -c %s "$job") bytes)"
        passed=$((passed + 1))
        continue
      fi
      echo "$name: FAILED"
      sed 's/^/    /' <<<"$faults"
      failed=$((failed + 1))
      continue
    fi
    echo "$name: FAILED (the job carries no PJL)"
  else
    echo "$name: FAILED"
    sed 's/^/    /' "$jobs/$name.log" | tail -n 5
  fi
  failed=$((failed + 1))
done
# Every listed deliverable must have been built and checked.
listed=$(grep -o '"gldrv[^|]*|' "$root/cmake/deliverables.cmake" | wc -l)
missing=$((listed - passed - failed))
[ "$missing" -eq 0 ] || echo "$missing listed deliverables were not built"
echo "deliverables: $passed passed, $((failed + missing)) failed"
[ "$failed" -eq 0 ] && [ "$missing" -eq 0 ]
