# SPDX-License-Identifier: Apache-2.0
# The benchmark inputs (sourced by bash): make_input DIR ROWS writes 11
# blocks of ROWS plain rows, make_varied_input DIR ROWS the same shape with
# numbers of 7 to 17 significant digits (needs python3).

# Writes an input of 11 blocks of $2 rows into directory $1.
make_input() {
  mkdir -p "$1"
  awk -v rows="$2" 'BEGIN {
    srand(7);
    print "TITLE = \"benchmark\""; print "VARIABLES = \"X\", \"Y\", \"Z\"";
    for (b = 1; b <= 11; b++) {
      printf "ZONE T=\"line %d\", I=%d, F=POINT\n", b, rows;
      x = 512000 + 1000 * rand(); y = 4120000 + 1000 * rand(); z = -2000 * rand();
      for (j = 0; j < rows; j++) printf "%.3f %.3f %.3f\n", x + j * 0.37, y - j * 0.21, z + j * 20.125;
    }
  }' > "$1/extract_lines_forvelocity.dat"
}

# Writes an input of the same shape into directory $1, 11 blocks of $2 rows,
# whose numbers have 7 to 17 significant digits, written plain
# (512345.6789012, 0.001234567) or with an exponent (1.234567890123e+05,
# -4.1208679775e6, 5.12345679E+5). z rises in every block; blocks 1 to 3 of
# every 4 hold it in tenths, hundredths and thousandths of the unit.
make_varied_input() {
  mkdir -p "$1"
  python3 - "$2" > "$1/extract_lines_forvelocity.dat" <<'PY'
import random, sys
rows = int(sys.argv[1])
rng = random.Random(7)

def pick(count):
    return int(rng.random() * count)

def text(value):
    digits = 7 + pick(11)
    mantissa, exponent = f"{value:.{digits - 1}e}".split("e")
    exponent = int(exponent)
    form = pick(4)
    if form == 0:
        return f"{mantissa}e{exponent:+03d}"
    if form == 1:
        return f"{mantissa}e{exponent}"
    if form == 2:
        return f"{mantissa}E{exponent:+d}"
    return f"{value:.{max(digits - 1 - exponent, 0)}f}"

print('TITLE = "benchmark"')
print('VARIABLES = "X", "Y", "Z"')
for b in range(1, 12):
    print(f'ZONE T="line {b}", I={rows}, F=POINT')
    x = 512000 + 1000 * rng.random()
    y = 4120000 + 1000 * rng.random()
    z = -2000 * rng.random()
    scale = 10.0 ** -(b % 4)
    for j in range(rows):
        print(text(x + j * 0.37), text(y - j * 0.21), text((z + j * 20.125) * scale))
PY
}
