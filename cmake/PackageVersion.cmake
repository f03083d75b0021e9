# The version a package of this tree carries, so that Debian orders builds as they were made:
#   on the commit tagged v<project version>          <version>
#   on a later commit                                <version>+<commits since the tag>.g<hash>
#   while <version> is not tagged yet                <version>~<commits>.g<hash>
# ("~" sorts before the release it leads to, "+" after it). Without git, or outside a
# repository (a source archive), the project version alone. Used at configure, install and
# package time, so the package, its changelog and the program agree even when commits were
# made after the last configure.
function(ardelon_package_version source_dir project_version out_var)
    set(version "${project_version}")
    find_program(ARDELON_GIT git)
    if(ARDELON_GIT AND EXISTS "${source_dir}/.git")
        execute_process(COMMAND "${ARDELON_GIT}" -C "${source_dir}" rev-parse --short=10 HEAD
                        OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE hash_rc ERROR_QUIET)
        execute_process(COMMAND "${ARDELON_GIT}" -C "${source_dir}" rev-list --count "v${project_version}..HEAD"
                        OUTPUT_VARIABLE since_tag OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE tag_rc ERROR_QUIET)
        if(hash_rc EQUAL 0 AND tag_rc EQUAL 0)
            if(NOT since_tag EQUAL 0)
                set(version "${project_version}+${since_tag}.g${hash}")
            endif()
        elseif(hash_rc EQUAL 0)
            execute_process(COMMAND "${ARDELON_GIT}" -C "${source_dir}" rev-list --count HEAD
                            OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            set(version "${project_version}~${count}.g${hash}")
        endif()
    endif()
    set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

# The date of the commit the tree was built from, as Debian changelogs write it
# ("Tue, 15 Dec 2026 16:53:19 +0000", into rfc_var) and as ISO 8601 (into iso_var); the
# current time where there is no commit.
function(ardelon_package_date source_dir rfc_var iso_var)
    set(rfc "")
    find_program(ARDELON_GIT git)
    if(ARDELON_GIT AND EXISTS "${source_dir}/.git")
        execute_process(COMMAND "${ARDELON_GIT}" -C "${source_dir}" log -1 --format=%cD%n%cs
                        OUTPUT_VARIABLE dates OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(dates MATCHES "^([^\n]+)\n([0-9-]+)$")
            set(rfc "${CMAKE_MATCH_1}")
            set(iso "${CMAKE_MATCH_2}")
        endif()
    endif()
    if(rfc STREQUAL "")
        string(TIMESTAMP rfc "%a, %d %b %Y %H:%M:%S +0000" UTC)
        string(TIMESTAMP iso "%Y-%m-%d" UTC)
    endif()
    set(${rfc_var} "${rfc}" PARENT_SCOPE)
    set(${iso_var} "${iso}" PARENT_SCOPE)
endfunction()
