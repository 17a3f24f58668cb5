# The time-stamp order check of logsan as a classic awk report, the
# reference it is timed against. For each file named on the command line
# it writes on standard output what logsan writes on the console for the
# check, and appends to logsan.err in the current folder the records that
# logsan appends:
#
#   console:    the name and a blank; for each regression a line end, then
#               "NEW < PREVIOUS" and a line end
#   logsan.err: "Datei: NAME", "Zeile N ist im Datum kleiner als der
#               Vorgänger." (the ä as byte 0x84), "Zeile: " and the line
#
# A stamp is the first 19 bytes of a line; a regression is a stamp smaller
# in byte order than the non-empty stamp of the line before. Lines end with
# CR LF, and so does every line written. Run with LC_ALL=C, so that strings
# compare as bytes. The line number has the number text of logsan: plain up
# to 9999999, then at most 7 significant digits in exponent form. A file
# without lines is not named, as awk never sees a line of it.
#
# With -v digits_of="N ..." it only writes the line-number text of each N,
# one blank after each.

function digits(n, text, power, kept) {
  if (n < 10000000)
    return sprintf("%d", n)
  text = sprintf("%d", n)
  power = length(text)
  kept = substr(text, 1, 7)
  if (substr(text, 8, 1) >= "5") {
    kept = sprintf("%d", kept + 1)
    if (length(kept) > 7) {
      kept = "1"
      ++power
    }
  }
  sub(/0+$/, "", kept)
  return substr(kept, 1, 1) (length(kept) > 1 ? "." substr(kept, 2) : "") "E+" sprintf("%02d", power - 1)
}

BEGIN {
  if (digits_of != "") {
    count = split(digits_of, numbers, " ")
    for (i = 1; i <= count; ++i)
      printf "%s ", digits(numbers[i])
    exit
  }
  RS = "\r\n"
  err = "logsan.err"
}

FNR == 1 {
  printf "%s ", FILENAME
  previous = ""
}

{
  stamp = substr($0, 1, 19)
  if (previous != "" && stamp < previous) {
    printf "\r\n%s < %s\r\n", stamp, previous
    printf "Datei: %s\r\nZeile %s ist im Datum kleiner als der Vorg\204nger.\r\nZeile: %s\r\n", FILENAME, digits(FNR), $0 >> err
  }
  previous = stamp
}
