# Turns a JSON file into a script that hands its value to the page: a page opened from
# a file may load scripts beside it but may not fetch a JSON file there. The JSON goes
# in as a string for JSON.parse, which reads a large value several times faster than
# the same text as a script literal.
#   cmake -DIN=<file.json> -DOUT=<file.js> -DNAME=<global name> -P wrap-script.cmake
file(READ "${IN}" content)
string(STRIP "${content}" content)
string(REPLACE "\\" "\\\\" content "${content}")
string(REPLACE "'" "\\'" content "${content}")
string(REPLACE "\n" "\\n" content "${content}")
string(REPLACE "\r" "\\r" content "${content}")
file(WRITE "${OUT}" "window.${NAME} = JSON.parse('${content}');\n")
