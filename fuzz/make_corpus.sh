#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target, and the dictionaries that help
# libFuzzer build XML, into OUTDIR/<target>/ and OUTDIR/<target>.dict.
# Every seed is made here; none comes from anywhere else.
# Usage: fuzz/make_corpus.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_corpus.sh OUTDIR}
rm -rf "$out"
mkdir -p "$out"

# seed TARGET NAME PRINTF-FORMAT: one seed file, bytes given as printf escapes.
seed() { mkdir -p "$out/$1"; printf "$3" > "$out/$1/$2"; }

# ---- the string list's text form (play queues) ----
seed stringlist_fuzz crlf 'a.mpg\r\nb.mpg\r\n'
seed stringlist_fuzz mixed 'a\rb\nc\n\rd\r\r\ne'
seed stringlist_fuzz empty_lines '\r\n\r\n\n\n\r'
seed stringlist_fuzz nul 'x.avi\r\n\000y.avi\r\n'
seed stringlist_fuzz no_last_end '/media/clip.mpg'
seed stringlist_fuzz shift_jis '/\x93\xae\x89\xe6/\x83\x65\x83\x58\x83\x67.mpg\r\n'
: > "$out/stringlist_fuzz/empty"

# ---- play lists (filtered against the target's own small folder) ----
seed playlist_fuzz mixed 'a.mpg\r\n\r\nmissing.avi\r\nb.avi\r\nsub\r\n'
seed playlist_fuzz line_ends 'a.mpg\nb.avi\rc d.wmv\n\rlink.mpg'
seed playlist_fuzz spaces_and_duplicates ' a.mpg\r\na.mpg \r\na.mpg\r\nsub/a.mpg\r\n./a.mpg\r\n'
seed playlist_fuzz links_and_devices 'link.mpg\r\ndangling.mpg\r\n/dev/null\r\n/dev/zero\r\n/\r\n.\r\n'
seed playlist_fuzz bom_and_nul '\xef\xbb\xbfa.mpg\r\nb.avi\r\n\000x\r\n'
seed playlist_fuzz shift_jis '\x93\xae\x89\xe6.mpg\r\nx\r\n'

# ---- the keys text (comma text) ----
seed keylist_fuzz default 'E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V'
seed keylist_fuzz swapped 'E=E,R=R,A=A,S=D,D=S,F=F,Z=Z,X=X,C=C,V=V'
seed keylist_fuzz blanks '  E=E R=R,\tA=,,S=S, ,D=\001F'
seed keylist_fuzz quoted '"E=,""",R=R,"A=A B",S=S'
seed keylist_fuzz unclosed_quote 'E=E,"R=R'
seed keylist_fuzz last_comma 'E=E,R=R,'
seed keylist_fuzz lower_names 'p=K,q=L,r=M,e=e'
seed keylist_fuzz double_byte 'E=\x83\x45,\x83\x45=E,R=\x81'
seed keylist_fuzz nul 'E=E\000,R=R'

# ---- the settings file ----
values='\x93\xe0\x97\x65\x95\xdb\x91\xb6'  # "内容保存" in Shift_JIS
sound='\x83\x54\x83\x45\x83\x93\x83\x68'   # "サウンド" in Shift_JIS
decl='<?xml version="1.0" encoding="Shift_JIS"?>\r\n'
first_run="<Pravon2>\r\n  <$values>\r\n    <TOP>120</TOP>\r\n    <LEFT>80</LEFT>\r\n    <WIDTH>640</WIDTH>\r\n    <HEIGHT>520</HEIGHT>\r\n    <keys/>\r\n    <$sound/>\r\n  </$values>\r\n</Pravon2>\r\n"
seed settings_fuzz first_run "$decl$first_run"
seed settings_fuzz keys_and_sound "$decl<Pravon2><$values><keys>E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V</keys><$sound>7000</$sound></$values></Pravon2>"
seed settings_fuzz other_root "$decl<!-- kept --><Other a=\"1\"><$values><TOP>-25</TOP><HEIGHT>1</HEIGHT><HEIGHT>2</HEIGHT><x/></$values></Other>\r\n<?pi data?>"
seed settings_fuzz cdata_and_references "$decl<Pravon2><$values><keys><![CDATA[E=<&>]]></keys><LEFT>&#x34;&#50;</LEFT><WIDTH>&amp;</WIDTH></$values></Pravon2>"
seed settings_fuzz out_of_range "$decl<Pravon2><$values><TOP>2147483648</TOP><LEFT>-2147483648</LEFT><WIDTH>+5</WIDTH><HEIGHT> 5</HEIGHT><$sound>abc</$sound></$values></Pravon2>"
seed settings_fuzz unreadable_value "$decl<Pravon2><$values><keys><b/>ABC</keys></$values></Pravon2>"
seed settings_fuzz utf8 '<?xml version="1.0" encoding="UTF-8"?><Pravon2><\xe5\x86\x85\xe5\xae\xb9\xe4\xbf\x9d\xe5\xad\x98><keys>E=\xc3\xa9\xe2\x91\xa0</keys></\xe5\x86\x85\xe5\xae\xb9\xe4\xbf\x9d\xe5\xad\x98></Pravon2>'
seed settings_fuzz no_declaration "<Pravon2><$values><TOP>1</TOP></$values></Pravon2>"
seed settings_fuzz namespaces "$decl<p:Pravon2 xmlns:p=\"urn:x\"><$values><p:TOP>9</p:TOP><TOP>3</TOP></$values></p:Pravon2>"
seed settings_fuzz standalone '<?xml version="1.0" encoding="Shift_JIS" standalone="yes"?>\n<Pravon2/>\n'
seed settings_fuzz doctype "$decl<!DOCTYPE Pravon2 [<!ENTITY e \"E=E\">]><Pravon2><$values><keys>&e;</keys></$values></Pravon2>"
seed settings_fuzz attribute_reference "$decl<Pravon2 note=\"&#x1F600;\"><$values a=\"it's &#128512;\"><TOP>7</TOP></$values></Pravon2>\r\n"
seed settings_fuzz line_ends_inside "$decl<!-- one\r\ntwo -->\r\n<Pravon2>\r\n  <$values>\r\n    <?pi five\r\nsix?>\r\n    <keys>E=E,\r\nR=R</keys>\r\n    <x><![CDATA[a\r\nb]]></x>\r\n  </$values>\r\n</Pravon2>\r\n"
seed settings_fuzz broken "$decl<Pravon2><$values><TOP>1</TOP>"
# The same document in an encoding of two bytes a character.
printf '<?xml version="1.0" encoding="UTF-16"?><Pravon2><V><TOP>7</TOP></V></Pravon2>' |
  iconv -f UTF-8 -t UTF-16 > "$out/settings_fuzz/utf16"

cat > "$out/settings_fuzz.dict" <<DICT
"<?xml version=\"1.0\""
" encoding=\"Shift_JIS\""
" encoding=\"UTF-8\""
" standalone=\"yes\""
"?>"
"<![CDATA["
"]]>"
"<!--"
"-->"
"<!DOCTYPE"
"&#x"
"&#"
"&amp;"
"\x0d\x0a"
"<Pravon2>"
"</Pravon2>"
"<$values>"
"</$values>"
"<$sound>"
"</$sound>"
"<TOP>"
"</TOP>"
"<LEFT>"
"<WIDTH>"
"<HEIGHT>"
"<keys>"
"</keys>"
"/>"
"xmlns:"
DICT
