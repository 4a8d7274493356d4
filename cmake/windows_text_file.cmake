# Writes a text file with the CR LF line ends that every Windows editor
# reads: cmake -DIN=... -DOUT=... -P
file(READ ${IN} text)
# Any CR LF already there stays one line end.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
