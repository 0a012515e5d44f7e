# Copies the text file IN to OUT with CRLF line ends, behind a UTF-8 byte-order mark, so that every
# Notepad shows its characters beyond ASCII right (cmake -DIN=... -DOUT=... -P this file).
file(READ "${IN}" text)
string(ASCII 239 187 191 byte_order_mark)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${byte_order_mark}${text}")
