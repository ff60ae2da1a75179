#pragma once
// The short-cut file-copy table as the table files hold it in their CSV form: three String
// fields and one record. The file format and the table command are both checked against it.

namespace qs::test {

inline constexpr const char* kFileCopyExample =
    "\"@@FILE VERSION@@\",\"251\"\r\n"
    "\"@@TABLEDEF START@@\"\r\n"
    "\"ShortCutName=String,200,\"\"ShortCutName\"\",\"\"\"\",200,Data,\"\"\"\"\"\r\n"
    "\"SourceLinkFileName=String,200,\"\"SourceLinkFileName\"\",\"\"\"\",200,Data,\"\"\"\"\"\r\n"
    "\"ShellSpecialFolder=String,100,\"\"ShellSpecialFolder\"\",\"\"\"\",100,Data,\"\"\"\"\"\r\n"
    "\"@@INDEXDEF START@@\"\r\n"
    "\"@@INDEXDEF END@@\"\r\n"
    "\"@@TABLEDEF END@@\"\r\n"
    "\"ShortCutName\",\"SourceLinkFileName\",\"ShellSpecialFolder\",\r\n"
    "\"Tools\",\"C:\\Links\\Tools.lnk\",\"rsfDeskTop\",\r\n";

}  // namespace qs::test
