#!/bin/bash
# The SCT options on every drive of the scenario. The emulated SATA drives have no SCT command
# transport (smartctl reports SCT commands unsupported, and the emulator aborts SMART WRITE LOG
# and SMART READ LOG of the SCT logs), so on the maker's SATA product line every SCT command ends
# with the drive's refusal: 116 for a command sector the drive does not take, 81 where the
# setting first asks how many SCT saves are left and the drive cannot say. "-write_same" asks
# first: declined it ends with 81 and forced with 167, and the drive's first sectors are the same
# bytes afterwards. The maker's drives outside the SATA product line get 118 (only the
# temperature history table, "-hda_temp", is open to them and meets the same refusal), NVMe
# drives 118 and other makers' drives 45. Values that hold no number are refused before
# anything is sent.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
qrun sct/help.txt -help
for option in -write_same -set_phy_config -phy_speed -enable_ssc -pg_average -pg_burst -physical_sector_size \
              -read_phy_settings -em_status -hda_temp; do
  if ! grep -q -- "^$option" <<< "$QOUT"; then
    fail "this quillon build does not offer $option"
    exit 0
  fi
done

SAVES_ERROR="Error: Failed to read the remaining number of SCT saves."
QUESTION="Proceed with the command? (Y|N): "

# text_of CODE: the status line of the codes this check meets.
text_of() {
  case "$1" in
    45) echo "Error: Drive is not an Vexel SSD." ;;
    73) echo "Error: Invalid arguments provided." ;;
    81) echo "Canceled." ;;
    116) echo "Error: Write SMART Log command failed." ;;
    118) echo "Error: The selected drive does not support this feature." ;;
    166) echo "Error: Invalid write same options given. See -help for proper usage." ;;
    167) echo "Error: Write same command failed." ;;
    170) echo "Error: Invalid write same parameters. LBA and count must be numeric." ;;
    184) echo "Error: Invalid PHY Config value given. Supported values are: 0 1 2 and 3." ;;
    *) status_text "$1" ;;
  esac
}

# ends ID FILE CODE [LINE] -- ARGS...: runs quillon on the drive; collects whether it ended with
# CODE and its status line (and printed LINE before it, when given). The answer to a prompt comes
# from ANSWER ("" by default: end of input).
ANSWER=
ends() {
  local id=$1 file=$2 code=$3 line= last
  shift 3
  if [ "$1" != -- ]; then line=$1; shift; fi
  shift
  quillon_exec "sct/$id/$file" -drive_path "$SEL" "$@" <<< "$ANSWER"
  last_line_to last "$QOUT"
  # The answer read from a file is not echoed, so the status follows the question on its line.
  last=${last#"$QUESTION"}
  want "$*" "$QRC $last" "$code $(text_of "$code")"
  if [ -n "$line" ] && ! grep -qxF -- "$line" <<< "$QOUT"; then
    BAD+=("$* printed no line '$line'")
  fi
}

# first_sectors BLOCK: a digest of the drive's first 64 sectors.
first_sectors() { dd if="$1" bs=512 count=64 status=none | md5sum | cut -d' ' -f1; }

# write_same_kept ID FORCED [ASKED]: "-write_same" forced ends with FORCED (and, asked and answered
# "n", with ASKED), and the drive's first sectors hold the same bytes afterwards.
write_same_kept() {
  local id=$1 forced=$2 asked=${3-} before after
  before=$(first_sectors "$BLK")
  if [ -n "$asked" ]; then
    ANSWER=n; ends "$id" write-same-declined.txt "$asked" -- -write_same 0 8 0x0000ABAB; ANSWER=
    grep -q "^WARNING! You have selected to issue SCT Write Same command to the" <<< "$QOUT" ||
      BAD+=("-write_same asked no warning")
    [[ $QOUT == *"$QUESTION"* ]] || BAD+=("-write_same asked no question")
  fi
  ends "$id" write-same-forced.txt "$forced" -- -write_same 0 8 0x0000ABAB -force
  [[ $QOUT != *"$QUESTION"* ]] || BAD+=("-write_same -force asked")
  after=$(first_sectors "$BLK")
  want "first 64 sectors after -write_same" "$after" "$before"
}

for id in "${DRIVE_IDS[@]}"; do
  kind=$(drive_kind "$id")
  maker=$(drive_get "$id" maker)
  product=$(drive_get "$id" maker_product)
  case "$kind" in
    sata)
      SEL=$(drive_sg "$id"); BLK=$(drive_block "$id")
      [ -n "$SEL" ] && [ -n "$BLK" ] || { fail "$id: no device node for the SATA drive"; continue; }
      oracle "$id/smartctl-scttemp.txt" smartctl -l scttemp "$BLK" > /dev/null
      if grep -qi 'SCT Commands not supported' "$VM_OUT/inventory/$id/smartctl-scttemp.txt"; then
        pass "$id: smartctl reports SCT commands unsupported on $BLK"
      else
        fail "$id: smartctl does not report SCT commands unsupported on $BLK (see inventory/$id/smartctl-scttemp.txt)"
      fi
      if [ "$maker" != yes ]; then
        ends "$id" hda-temp.txt 45 -- -hda_temp
        write_same_kept "$id" 45
        verdict "$id (another maker's SATA drive): SCT options refused with 45"
      elif [ "$product" = Kastrin ] || [ "$product" = Belvorn ]; then
        for option in -pg_average -pg_burst -physical_sector_size -read_phy_settings -em_status -hda_temp -phy_speed \
                      -disable_ncq_support; do
          ends "$id" "${option#-}.txt" 116 -- "$option"
        done
        ends "$id" physical-sector-size-set.txt 116 -- -physical_sector_size 0
        verdict "$id ($product): SCT queries and tables end with the drive's refusal of SMART WRITE LOG (116)"
        ends "$id" phy-config.txt 81 "$SAVES_ERROR" -- -set_phy_config 0
        ends "$id" phy-speed-set.txt 81 "$SAVES_ERROR" -- -phy_speed 6
        ends "$id" enable-ssc.txt 81 "$SAVES_ERROR" -- -enable_ssc
        verdict "$id ($product): PHY and SSC changes stop (81) where the drive cannot report its SCT saves"
        ends "$id" phy-config-letters.txt 184 -- -set_phy_config abc
        ends "$id" phy-config-seven.txt 184 -- -set_phy_config 7
        ends "$id" sector-size-point.txt 73 -- -physical_sector_size .
        ends "$id" write-same-points.txt 170 -- -write_same . . 0xAB -force
        ends "$id" write-same-two.txt 166 -- -write_same 0 8 -force
        verdict "$id ($product): values that hold no number are refused before anything is sent"
        write_same_kept "$id" 167 81
        verdict "$id ($product): -write_same declined (81) and forced (167), the drive's first sectors unchanged"
      else
        ends "$id" hda-temp.txt 116 -- -hda_temp
        for option in -pg_average -em_status -phy_speed -enable_ssc; do
          ends "$id" "${option#-}.txt" 118 -- "$option"
        done
        ends "$id" phy-config.txt 118 -- -set_phy_config 1
        write_same_kept "$id" 118
        verdict "$id (the maker's, ${product:-no family}, outside the SATA product line): 118, the temperature history open and refused by the drive (116)"
      fi
      ;;
    nvme|nvmet)
      SEL=$(drive_block "$id")
      [ -n "$SEL" ] && [ "$SEL" != - ] || { fail "$id: no namespace node"; continue; }
      code=45; [ "$maker" = yes ] && code=118
      for option in -pg_average -hda_temp; do ends "$id" "${option#-}.txt" "$code" -- "$option"; done
      ends "$id" write-same.txt "$code" -- -write_same 0 8 0xAB -force
      verdict "$id ($kind, maker=$maker): SCT options refused with $code"
      ;;
  esac
done
exit 0
