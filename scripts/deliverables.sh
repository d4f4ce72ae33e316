#!/usr/bin/env bash
# Builds every deliverable in one tree (build-all/dist/<name>/) and plays the sample drawing
# through each one's own host program and driver library, checking that a wrapped job comes out,
# that its library carries what its host generation has (symbols, resource library), in the
# builds of every language with its own characters and in some of code page 1252 that a long
# document name and the user's name reach the job record in the build's form, cut between two
# characters, and for one deliverable that its folder copied elsewhere plays on its own.
# ZTX_DELIVERABLES_DIR chooses another tree than build-all.
# Prints one line per deliverable and a closing count.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" || exit 1
# The tree: build-all, or the folder ZTX_DELIVERABLES_DIR names (a private tree of one's own).
dir="${ZTX_DELIVERABLES_DIR:-$root/build-all}"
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

# A long document name that mixes ASCII and the language's characters, and a user of the
# language, reach the header's job information in the build's form. Each item is written out by
# hand: its number (0004 job name, 0006 owner), its length, the character set (0003 8-bit text,
# 03e8 UTF-16BE), the text's length, the text. The record keeps the whole characters within 32
# bytes, so a double-byte character that would end past byte 32 is left out whole. 8-bit text is
# code page 1252 on host 10 and the language's ANSI code page before it, for the owner as for the
# job name; UTF-16 in the builds with wide job names. The document name (attribute 2140) carries
# the job name's character set and text again. A name longer than the 255 bytes a job name holds
# is cut there between two characters and still begins as it did.
#   x and 12 times 表ソ (95 5c, 83 5c); t and 8 times 田中 (93 63, 92 86)
ja_name="0004 0022 0003 1f 78 955c835c 955c835c 955c835c 955c835c 955c835c 955c835c 955c835c 955c"
ja_owner="0006 0022 0003 1f 74 93639286 93639286 93639286 93639286 93639286 93639286 93639286 9363"
ja="x表ソ表ソ表ソ表ソ表ソ表ソ表ソ表ソ表ソ表ソ表ソ表ソ|1|t田中田中田中田中田中田中田中田中|$ja_name|$ja_owner"
#   Café 9 times; Jürgen
en_name="0004 0023 0003 20 436166e9 436166e9 436166e9 436166e9 436166e9 436166e9 436166e9 436166e9"
en="CaféCaféCaféCaféCaféCaféCaféCaféCafé|1|Jürgen|$en_name|0006 0009 0003 06 4afc7267656e"
#   x and 12 times 도면; x and 6 times 김민준
ko_owner="0006 0023 03e8 20 0078 ae40bbfcc900 ae40bbfcc900 ae40bbfcc900 ae40bbfcc900 ae40bbfcc900"
ko_name="0004 0023 03e8 20 0078 b3c4ba74 b3c4ba74 b3c4ba74 b3c4ba74 b3c4ba74 b3c4ba74 b3c4ba74 b3c4"
ko="x도면도면도면도면도면도면도면도면도면도면도면도면|1|x김민준김민준김민준김민준김민준김민준|$ko_name|$ko_owner"
#   도 130 times (260 bytes in code page 949), then the same owner
ko_long_name="0004 0023 03e8 20 b3c4b3c4b3c4b3c4 b3c4b3c4b3c4b3c4 b3c4b3c4b3c4b3c4 b3c4b3c4b3c4b3c4"
ko_long="도|130|x김민준김민준김민준김민준김민준김민준|$ko_long_name|$ko_owner"
#   x and 8 times 平面图; x and 6 times 王小明
zh_name="0004 0023 03e8 20 0078 5e73976256fe 5e73976256fe 5e73976256fe 5e73976256fe 5e73976256fe"
zh_owner="0006 0023 03e8 20 0078 738b5c0f660e 738b5c0f660e 738b5c0f660e 738b5c0f660e 738b5c0f660e"
zh="x平面图平面图平面图平面图平面图平面图平面图平面图|1|x王小明王小明王小明王小明王小明王小明|$zh_name|$zh_owner"
#   x and 4 times Чертёж; x and 5 times Иван
ru_name="0004 0023 03e8 20 0078 042704350440044204510436 042704350440044204510436 042704350440"
ru_owner="0006 0023 03e8 20 0078 041804320430043d 041804320430043d 041804320430043d 041804320430"
ru="xЧертёжЧертёжЧертёжЧертёж|1|xИванИванИванИванИван|$ru_name|$ru_owner"
#   deliverable -> document name|times repeated|user name|job-name item|owner item
declare -A name_case=(
  [gldrvJ7]=$ja [gldrvj9]=$ja [gldrvj8_9]=$ja
  [gldrvE10]=$en [gldrvE9]=$en [gldrvE8]=$en [gldrvG7]=$en
  [gldrvK7]=$ko_long [gldrvK5_8]=$ko [gldrvK8]=$ko [gldrvK9]=$ko [gldrvK8_9]=$ko
  [gldrvC6]=$zh [gldrvC8]=$zh [gldrvC9]=$zh [gldrvC10]=$zh
  [gldrvR7]=$ru [gldrvR8]=$ru [gldrvR9]=$ru [gldrvR8_9]=$ru)
check_job_name() {
  local name=$1 out=$2 drawing="$jobs/$1.draw" job="$jobs/$1.name.job" word times user name_item owner_item
  local text="" i sent
  IFS='|' read -r word times user name_item owner_item <<<"${name_case[$1]}"
  for ((i = 0; i < times; i++)); do text+=$word; done
  sed "s|^document .*|document $text.dwg|" "$root/samples/sample.draw" >"$drawing"
  cp "$root"/samples/*.ppm "$jobs"/  # the images the drawing names, beside it
  ZTX_USER_NAME=$user TMPDIR="$jobs/tmp-$name" "$out/ztxplot" "$drawing" -c "$root/samples/sample.cfg" -o "$job" \
    >>"$jobs/$name.log" 2>&1 || { echo "the drawing named $word x $times did not print"; return; }
  sent=$(xxd -p "$job" | tr -d '\n')
  name_item=${name_item// /}
  owner_item=${owner_item// /}
  grep -q "$name_item" <<<"$sent" || echo "the job name $word x $times is not in the record as $name_item"
  # Attribute 2140 (085c), then the job name's character set, length and text.
  grep -q "085c${name_item:8}" <<<"$sent" || echo "the document name $word x $times is not in the record"
  grep -q "$owner_item" <<<"$sent" || echo "the owner $user is not in the record as $owner_item"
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
