# Turns script files into one script that hands their text to the page as a string: the
# page starts its clustering worker from that text, since a page opened from a file may
# load scripts beside it but may not start a worker from a file there.
#   cmake "-DIN=<a.js>;<b.js>" -DOUT=<file.js> -DNAME=<global name> -P wrap-text.cmake
set(content "")
foreach(part IN LISTS IN)
    file(READ "${part}" text)
    string(APPEND content "${text}\n")
endforeach()
string(REPLACE "\\" "\\\\" content "${content}")
string(REPLACE "'" "\\'" content "${content}")
string(REPLACE "\n" "\\n" content "${content}")
string(REPLACE "\r" "\\r" content "${content}")
file(WRITE "${OUT}" "window.${NAME} = '${content}';\n")
