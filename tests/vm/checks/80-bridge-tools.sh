#!/bin/bash
# bridgereg and bridgedump against a real PCI memory resource: the emulated NVMe controller's
# register block, mapped through its sysfs resource file. Only reads are made; no register of
# the controller is ever written (a stray write could take the guest's drive down). Its
# registers are known: the version register reads 00010400 (NVMe 1.4). This kernel refuses to
# map a BAR a driver holds, so the controller is taken off the nvme driver for the reads, read
# a second time through Python's own mapping for comparison, and given back. The refusals are
# checked too: a malformed address must be turned away before any file is opened, an offset or
# count past the resource before any register is mapped.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

reg=$VM_BUILD/tools/bridgereg
dump=$VM_BUILD/tools/bridgedump
[ -x "$reg" ] || reg=$VM_BUILD/bridgereg
[ -x "$dump" ] || dump=$VM_BUILD/bridgedump
if [ ! -x "$reg" ] || [ ! -x "$dump" ]; then
  fail "no bridgereg/bridgedump under $VM_BUILD/tools (build the tree first, or pass --build DIR)"
  exit 0
fi

inv=$VM_OUT/inventory/bridge
mkdir -p "$inv"
# The read-only claims are proven from a trace: without strace they would pass unproven.
have_strace=0; command -v strace > /dev/null && have_strace=1
if [ "$have_strace" = 0 ]; then
  fail "strace is not installed (scripts/packages.txt lists it): what the tools open and map cannot be checked"
  exit 0
fi

# tool FILE PROGRAM ARGS...: runs one of the programs with a time limit, keeps what it printed
# under inventory/bridge/FILE, sets OUT (its output) and RC (its exit status). With strace at
# hand the run is traced, so that the files it opened and the mappings it made can be checked;
# TRACE names the trace (empty without strace).
OUT='' RC='' TRACE='' RAW=''
tool() {
  local file=$inv/$1; shift
  RAW=$file.out
  TRACE=
  if [ "$have_strace" = 1 ]; then
    TRACE=$file.strace
    timeout -k 5 "$VM_RUN_TIMEOUT" strace -f -qq -e trace=open,openat,mmap -o "$TRACE" "$@" > "$RAW" 2>&1
  else
    timeout -k 5 "$VM_RUN_TIMEOUT" "$@" > "$RAW" 2>&1
  fi
  RC=$?
  OUT=$(cat "$RAW")
  { printf '$'; printf ' %q' "$@"; echo; printf '%s\n' "$OUT"; echo "[exit status $RC]"; } > "$file"
}
# untouched: true when the last traced run opened nothing under /sys and made no shared mapping
# (the loader maps its libraries privately; a register window is always shared).
untouched() {
  [ -z "$TRACE" ] && return 0
  ! grep -qE 'open(at)?\(.*"/sys/|MAP_SHARED' "$TRACE"
}
# untouched_but_open: the last traced run may have opened the resource (to learn its size) but
# made no shared mapping of it.
untouched_but_open() {
  [ -z "$TRACE" ] && return 0
  ! grep -qE 'MAP_SHARED|"/sys/[^"]*", O_(WRONLY|RDWR)' "$TRACE"
}

# read_only_mapping: the last traced run opened the resource file read-only and mapped it
# read-only, and never asked for more.
read_only_mapping() {
  [ -z "$TRACE" ] && return 0
  grep -qE 'open(at)?\(.*"/sys/bus/pci/devices/[^"]*/resource0", O_RDONLY' "$TRACE" &&
    grep -qE 'mmap\(.*PROT_READ, MAP_SHARED' "$TRACE" &&
    ! grep -qE '"/sys/[^"]*", O_(WRONLY|RDWR)|PROT_WRITE, MAP_SHARED' "$TRACE"
}

# show_regs CTRL: nvme-cli's own reading of the registers, "name value" per line (hexadecimal,
# no prefix). Its plain form is used: the JSON form gives numbers that lose the low bits of a
# 64-bit register.
show_regs() {
  oracle "bridge/nvme-show-regs-$1.txt" nvme show-regs "/dev/$1" |
    sed -n 's/^\([a-z0-9]*\)[[:space:]]*:[[:space:]]*\(0x\)\{0,1\}\([0-9a-fA-F]\{1,16\}\)[[:space:]]*$/\1 \3/p'
}
regval() { awk -v k="$1" '$1 == k { print $2; exit }' <<< "$2"; }
hex8() { printf '%08x' "$((16#${1:-0}))"; }

# dump_words TEXT: the words of a bridgedump listing, "offset word" per line (hexadecimal).
dump_words() {
  local line base w i=0
  while IFS= read -r line; do
    i=$((i + 1))
    [ "$i" -gt 1 ] && [[ $line =~ ^([0-9a-f]{8}):(.*)$ ]] || continue
    base=$((16#${BASH_REMATCH[1]}))
    for w in ${BASH_REMATCH[2]}; do printf '%x %s\n' "$base" "$w"; base=$((base + 4)); done
  done <<< "$1"
}
word_at() { awk -v o="$1" '$1 == o { print $2; exit }' <<< "$2"; }

# peek_words PATH BYTES COUNT: COUNT bytes of words of a resource file read by Python's own
# mapping (aligned 32-bit loads), "offset word" per line like dump_words: a reading of the same
# registers that shares no code with the programs under test.
peek_words() {
  timeout -k 5 "$VM_RUN_TIMEOUT" "$python" -c '
import mmap, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
m = mmap.mmap(fd, int(sys.argv[2]), mmap.MAP_SHARED, mmap.PROT_READ)
w = memoryview(m).cast("I")
for i in range(int(sys.argv[3]) // 4):
    print("%x %08x" % (i * 4, w[i]))
' "$@" 2>&1
}
python=/usr/bin/python3; [ -x "$python" ] || python=$(command -v python3)

# sysfs_write TEXT FILE: one bounded write to a sysfs control file.
sysfs_write() { timeout -k 5 "$VM_RUN_TIMEOUT" bash -c 'printf "%s" "$1" > "$2"' _ "$1" "$2"; }

# The controller is lent to the programs with no driver on it (see below) and must come back
# as it was for whatever runs after this check: same controller and namespace names.
UNBOUND='' UNBOUND_CTRL='' UNBOUND_NS='' UNBOUND_SERIAL=''
rebind() {
  [ -n "$UNBOUND" ] || return 0
  local addr=$UNBOUND d st ser deadline
  UNBOUND=
  sysfs_write "$addr" /sys/bus/pci/drivers/nvme/bind
  deadline=$(( $(date +%s) + 60 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    for d in /sys/bus/pci/devices/"$addr"/nvme/nvme*; do
      [ -r "$d/state" ] || continue
      read -r st < "$d/state"; IFS= read -r ser < "$d/serial"; trim_to ser "$ser"
      if [ "$st" = live ] && [ "$ser" = "$UNBOUND_SERIAL" ] && [ -b "$UNBOUND_NS" ]; then
        expect "the nvme driver has $addr again: controller, namespace" "/dev/${d##*/} $UNBOUND_NS" "$UNBOUND_CTRL $UNBOUND_NS"
        return 0
      fi
    done
    sleep 0.5
  done
  fail "the nvme driver did not bring $addr back as $UNBOUND_CTRL with $UNBOUND_NS within 60s (later checks see no such drive)"
  return 1
}
trap rebind EXIT
trap 'exit 1' TERM INT

check_controller() {
  local id=$1 ctrl c addr link tr size bound regs words peek
  ctrl=$(drive_ctrl "$id"); c=${ctrl##*/}
  read -r tr < "/sys/class/nvme/$c/transport"
  if [ "$tr" != pcie ]; then fail "$id: $c has transport $tr, not the emulated PCI device"; return; fi
  link=$(readlink -f "/sys/class/nvme/$c/device")
  addr=${link##*/}
  if [[ ! $addr =~ ^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$ ]] || [ ! -e "/sys/bus/pci/devices/$addr/resource0" ]; then
    fail "$id: $c is not a PCI function with a first resource ($link)"; return
  fi
  size=$(stat -c %s "/sys/bus/pci/devices/$addr/resource0")
  bound=$size; [ "$bound" -gt $((0x40000)) ] && bound=$((0x40000))
  echo "$id: $c is PCI function $addr, first resource $size bytes"

  # nvme-cli reads the same registers through the same kind of mapping, when the kernel lets it.
  regs=$(show_regs "$c")
  printf 'nvme show-regs: %s\n' "$regs"

  # While the nvme driver holds the BAR, a kernel with strict I/O memory checks refuses any
  # mapping of it from user space: the programs must say so and stop, having read nothing.
  tool "reg-$addr-8-driver-bound.txt" "$reg" "$addr" 8
  if [ "$RC" != 0 ]; then
    want "status" "$RC" 255
    want "message" "$OUT" "Mapping error"
    want "refused by the kernel" "$([ -z "$TRACE" ] || grep -q 'PROT_READ, MAP_SHARED, [0-9]*, 0) = -1' "$TRACE"; echo $?)" 0
    verdict "$id: bridgereg $addr 8 while the nvme driver holds the BAR (mapping refused by the kernel)"
    # Lend the controller out: without a driver its BAR is free to map, and its registers
    # (capabilities, version) still read as before. Nothing in the guest stands on this drive.
    UNBOUND_CTRL=$ctrl UNBOUND_NS=$(drive_block "$id") UNBOUND_SERIAL=$(ident "$id" serial)
    UNBOUND=$addr
    if ! sysfs_write "$addr" "/sys/bus/pci/devices/$addr/driver/unbind" || [ -e "/sys/bus/pci/devices/$addr/driver" ]; then
      fail "$id: cannot take the nvme driver off $addr"; return
    fi
    echo "$id: nvme driver taken off $addr"
  fi

  peek=$(peek_words "/sys/bus/pci/devices/$addr/resource0" "$bound" 64)
  printf 'python mmap: %s\n' "$peek" | head -16
  if [ "$(wc -l <<< "$peek")" != 16 ]; then
    fail "$id: python cannot map $addr's registers for the cross-check: $peek"; peek=
  fi

  # One register at a time: the version register, and the two halves of the capabilities.
  local vs cap_lo cap_hi
  tool "reg-$addr-8.txt" "$reg" "$addr" 8
  vs=$OUT
  want "exit status" "$RC" 0
  want "version register (NVMe 1.4)" "$vs" 00010400
  read_only_mapping; want "opened and mapped read-only" "$?" 0
  tool "reg-$addr-0.txt" "$reg" "$addr" 0
  cap_lo=$OUT
  want "offset 0 status" "$RC" 0
  tool "reg-$addr-4.txt" "$reg" "$addr" 0x4
  cap_hi=$OUT
  want "offset 0x4 status" "$RC" 0
  if [ -n "$peek" ]; then
    want "python's word at 8" "$vs" "$(word_at 8 "$peek")"
    want "python's word at 0" "$cap_lo" "$(word_at 0 "$peek")"
    want "python's word at 4" "$cap_hi" "$(word_at 4 "$peek")"
  fi
  if [ -n "$(regval cap "$regs")" ]; then
    want "nvme show-regs version" "$vs" "$(hex8 "$(regval version "$regs")")"
    want "nvme show-regs CAP low dword" "$cap_lo" "$(printf '%08x' $((16#$(regval cap "$regs") & 0xffffffff)))"
    want "nvme show-regs CAP high dword" "$cap_hi" "$(printf '%08x' $((16#$(regval cap "$regs") >> 32)))"
  fi
  verdict "$id: bridgereg $addr 8 / 0 / 0x4 read $vs, $cap_lo, $cap_hi"
  if [ -z "$(regval cap "$regs")" ]; then
    # Only show-regs' own refusal is a skip: the guest kernel's strict /dev/mem checks
    # (CONFIG_IO_STRICT_DEVMEM) refuse it a mapping of the BAR the nvme driver holds, and it
    # falls back to get-property, which is for fabrics and ends "get-property: Invalid argument".
    # No CAP line for any other reason is a fault of the check or of the tool's output.
    local sr_out
    inv_read sr_out "$VM_OUT/inventory/bridge/nvme-show-regs-$c.txt"
    if [[ $sr_out == *"get-property: Invalid argument"* ]] && grep -qx 'CONFIG_IO_STRICT_DEVMEM=y' "/boot/config-$(uname -r)" 2>/dev/null; then
      skip "the guest kernel's strict /dev/mem (CONFIG_IO_STRICT_DEVMEM) refuses nvme-cli's show-regs a mapping of a BAR a driver holds; python's mapping is the cross-check" \
        "$id: nvme show-regs comparison (see inventory/bridge/nvme-show-regs-$c.txt)"
    else
      fail "$id: nvme show-regs printed no CAP line and not its refusal under strict /dev/mem: $(head -c 300 <<< "$sr_out" | tr '\n' ' ')"
    fi
  fi

  # The first 0x40 bytes: CAP, VS, the interrupt masks, CC, CSTS, AQA, ASQ and ACQ.
  tool "dump-$addr-40.txt" "$dump" "$addr" 40
  printf '%s\n' "$OUT"
  words=$(dump_words "$OUT")
  want "exit status" "$RC" 0
  want "title" "$(sed -n 1p <<< "$OUT")" "PLX Register Map for /sys/bus/pci/devices/$addr/resource0"
  want "words" "$(wc -l <<< "$words")" 16
  want "lines" "$(grep -c '^[0-9a-f]\{8\}:' <<< "$OUT")" 2
  want "ends with a blank line" "$(tail -c 2 "$RAW" | od -An -tx1 | tr -d ' ')" 0a0a
  want "word at 8" "$(word_at 8 "$words")" 00010400
  want "word at 0 = bridgereg 0" "$(word_at 0 "$words")" "$cap_lo"
  want "word at 4 = bridgereg 4" "$(word_at 4 "$words")" "$cap_hi"
  [ -n "$peek" ] && want "all 16 words = python's" "$words" "$peek"
  read_only_mapping; want "opened and mapped read-only" "$?" 0
  verdict "$id: bridgedump $addr 40"

  # Without a count the dump covers the whole resource (at most 0x40000 bytes), 8 words a line.
  tool "dump-$addr-all.txt" "$dump" "$addr"
  words=$(dump_words "$OUT")
  want "exit status" "$RC" 0
  want "words" "$(wc -l <<< "$words")" $((bound / 4))
  want "last line" "$(grep '^[0-9a-f]\{8\}:' <<< "$OUT" | tail -1 | cut -d: -f1)" "$(printf '%08x' $(( (bound - 1) / 32 * 32 )))"
  want "word at 8" "$(word_at 8 "$words")" 00010400
  read_only_mapping; want "opened and mapped read-only" "$?" 0
  verdict "$id: bridgedump $addr (whole resource, 0x$(printf '%x' "$bound") bytes)"

  # Past the resource: a message and 255, and no register mapped.
  local bad msg
  for bad in "$(printf '%x' "$bound")" 40000 fffffffc; do
    tool "reg-$addr-$bad.txt" "$reg" "$addr" "$bad"
    msg="Invalid Arguments - Offset must be less than $(printf '%x' "$bound")"
    [ $((16#$bad)) -ge $((0x40000)) ] && msg="Invalid Arguments - Offset must be less than 40000"
    want "offset $bad: status" "$RC" 255
    want "offset $bad: message" "$OUT" "$msg"
    untouched_but_open; want "offset $bad: nothing mapped" "$?" 0
  done
  tool "reg-$addr-6.txt" "$reg" "$addr" 6
  want "offset 6: status" "$RC" 255
  want "offset 6: message" "$OUT" "Invalid Arguments - Offset must be on 4-byte boundary"
  untouched; want "offset 6: nothing opened" "$?" 0
  if [ "$bound" -lt $((0x40000)) ]; then
    for bad in "$(printf '%x' $((bound + 1)))" "$(printf '%x' $((bound + 4)))" 40000; do
      tool "dump-$addr-$bad.txt" "$dump" "$addr" "$bad"
      want "count $bad: status" "$RC" 255
      want "count $bad: message" "$OUT" "Invalid Arguments - Byte count must not exceed $(printf '%x' "$bound")"
      untouched_but_open; want "count $bad: nothing mapped" "$?" 0
    done
  fi
  verdict "$id: offsets and counts past the 0x$(printf '%x' "$bound")-byte resource of $addr" \
    "message and 255, nothing mapped, for bridgereg offsets $(printf '%x' "$bound"), 40000, fffffffc (and 6: not aligned) and bridgedump counts past it"

  rebind

  # A function that does not exist is a path error, not a crash or a read of something else.
  tool "reg-absent.txt" "$reg" 0000:ff:1f.7 8
  want "bridgereg status" "$RC" 255
  want "bridgereg message" "$OUT" "Path error"
  tool "dump-absent.txt" "$dump" 0000:ff:1f.7 40
  want "bridgedump status" "$RC" 255
  want "bridgedump message" "$OUT" "Path error"
  verdict "an absent PCI function 0000:ff:1f.7"

  refusals "$addr"
}

# Malformed addresses: the usage line and 255 before anything is opened, from both programs.
refusals() {
  local addr=$1 a i shown long
  long=$(printf '0%.0s' $(seq 1 5000))
  local -a bad=(
    "${addr%.*}"                    # no function
    "${addr%.*}.8"                  # function 8
    "${addr#0000:}"                 # no domain
    "0000:00:0g.0"                  # not hexadecimal
    "0000/${addr#0000:}"            # a slash for the colon
    "$addr/"                        # trailing slash
    " $addr"                        # leading blank
    "$addr/../$addr"                # climbing out and back
    "../../../../../../dev/mem"     # another file altogether
    ""
    "$long"                         # longer than any path
  )
  local -a forms=()
  for i in "${!bad[@]}"; do
    a=${bad[$i]}
    shown="'$a'"; [ ${#a} -gt 40 ] && shown="${#a} zeros"
    forms+=("$shown")
    tool "reg-malformed-$i.txt" "$reg" "$a" 8
    want "bridgereg $shown: status" "$RC" 255
    want "bridgereg $shown: usage" "$OUT" "Invalid Arguments - use $reg 0000:BB:DD.F offset <value>"
    untouched; want "bridgereg $shown: nothing opened" "$?" 0
    tool "dump-malformed-$i.txt" "$dump" "$a" 40
    want "bridgedump $shown: status" "$RC" 255
    want "bridgedump $shown: usage" "$OUT" "Invalid Arguments - use $dump 0000:BB:DD.F <bytecount> "
    untouched; want "bridgedump $shown: nothing opened" "$?" 0
  done
  local what="usage line and 255, nothing opened"
  verdict "malformed PCI addresses, both programs" "$what for $(IFS=,; echo "${forms[*]}" | sed 's/,/, /g')"

  # Numbers that are no numbers are refused too, never read as register 0 or a dump of 0 bytes.
  local n
  forms=()
  i=0
  for n in zz "" 8x 0x 100000000 -8; do
    forms+=("'$n'")
    tool "reg-number-$i.txt" "$reg" "$addr" "$n"
    want "bridgereg offset '$n': status" "$RC" 255
    want "bridgereg offset '$n': usage" "$OUT" "Invalid Arguments - use $reg 0000:BB:DD.F offset <value>"
    untouched; want "bridgereg offset '$n': nothing opened" "$?" 0
    tool "dump-number-$i.txt" "$dump" "$addr" "$n"
    want "bridgedump count '$n': status" "$RC" 255
    want "bridgedump count '$n': usage" "$OUT" "Invalid Arguments - use $dump 0000:BB:DD.F <bytecount> "
    untouched; want "bridgedump count '$n': nothing opened" "$?" 0
    i=$((i + 1))
  done
  verdict "offsets and counts that are not 32-bit hexadecimal numbers, both programs" \
    "$what for $(IFS=,; echo "${forms[*]}" | sed 's/,/, /g')"
}

found=0
for id in "${DRIVE_IDS[@]}"; do
  [ "$(drive_kind "$id")" = nvme ] || continue
  if ! drive_present "$id"; then fail "$id: not present, its registers cannot be read"; continue; fi
  found=1
  check_controller "$id"
  break   # one controller exercises the mapping; the refusals need no second one
done
[ "$found" = 1 ] || fail "scenario $VM_SCENARIO has no emulated PCI NVMe controller for the register tools"
exit 0
