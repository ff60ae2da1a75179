// Windows paths become smb:// URLs that address exactly the named file: nothing in a name
// can add a user, a port, a query, another server or a level above the share.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/live/SmbContext.h"

namespace qs::platform::live {
namespace {

TEST(SmbUrl, UncPathsBecomeUrlsWithEveryMetacharacterEncoded) {
    struct Case {
        const char* path;
        const char* url;
        const char* shareUrl;
    };
    const Case cases[] = {
        {"\\\\PC01\\C$\\Documents and Settings\\jo\\Desktop\\x.lnk",
         "smb://PC01/C$/Documents%20and%20Settings/jo/Desktop/x.lnk", "smb://PC01/C$/"},
        {"//pc01/ADMIN$/system32", "smb://pc01/ADMIN$/system32", "smb://pc01/ADMIN$/"},
        {"\\\\10.1.2.3\\C$\\a\\\\b\\", "smb://10.1.2.3/C$/a/b", "smb://10.1.2.3/C$/"},
        {"\\\\PC01", "smb://PC01/", "smb://PC01/"},
        // URL syntax inside names stays a name.
        {"\\\\PC01\\C$\\user@evil;x\\a%2F..%2Fb#frag&q=1+2",
         "smb://PC01/C$/user%40evil%3Bx/a%252F..%252Fb%23frag%26q%3D1%2B2", "smb://PC01/C$/"},
        // Bytes of UTF-8 names are carried as they are, encoded.
        {"\\\\PC01\\C$\\D\xc3\xa9sktop", "smb://PC01/C$/D%C3%A9sktop", "smb://PC01/C$/"},
    };
    for (const auto& c : cases) {
        UncPath p;
        // ASSERT ends the test at the first path parseUnc refuses, so smbUrl is never checked on
        // an unfilled UncPath.
        ASSERT_EQ(parseUnc(c.path, p), 0u) << c.path;
        EXPECT_EQ(smbUrl(p), c.url) << c.path;
        EXPECT_EQ(smbShareUrl(p), c.shareUrl) << c.path;
    }
}

// The second argument of smbUrl limits how many components below the share appear. With a, b and
// c.txt, depth 2 stops at the parent, and depth 0 gives the share with no trailing slash, unlike
// smbShareUrl.
TEST(SmbUrl, PartialDepthStopsAtTheParent) {
    UncPath p;
    ASSERT_EQ(parseUnc("\\\\PC01\\C$\\a\\b\\c.txt", p), 0u);
    EXPECT_EQ(p.server, "PC01");
    EXPECT_EQ(p.share, "C$");
    EXPECT_EQ(smbUrl(p, 2), "smb://PC01/C$/a/b");
    EXPECT_EQ(smbUrl(p, 0), "smb://PC01/C$");
}

// kErrorInvalidName applies to a UNC-shaped path whose server, share or component holds "." or
// "..", a user part, a port, '%', a space, a control character, a wildcard, a pipe or a colon.
// kErrorBadPathname applies to a path that is not UNC at all, or that names no server.
TEST(SmbUrl, NamesThatCouldChangeWhatIsAddressedAreRefused) {
    struct Case {
        const char* path;
        Status expected;
    };
    const Case cases[] = {
        {"\\\\PC01\\C$\\..\\..\\etc\\passwd", kErrorInvalidName},
        {"\\\\PC01\\C$\\a\\.\\b", kErrorInvalidName},
        {"\\\\PC01\\..\\x", kErrorInvalidName},
        {"\\\\user:pw@PC01\\C$", kErrorInvalidName},
        {"\\\\PC01:139\\C$", kErrorInvalidName},
        {"\\\\PC01%2Fx\\C$", kErrorInvalidName},
        {"\\\\PC 01\\C$", kErrorInvalidName},
        {"\\\\PC01\\C$\\a\nb", kErrorInvalidName},
        {"\\\\PC01\\C$\\a\x7f", kErrorInvalidName},
        {"\\\\PC01\\C$\\*.lnk", kErrorInvalidName},
        {"\\\\PC01\\C$\\a?b", kErrorInvalidName},
        {"\\\\PC01\\C$\\a|b", kErrorInvalidName},
        {"\\\\PC01\\C$\\c:x", kErrorInvalidName},
        {"C:\\Windows", kErrorBadPathname},
        {"/home/jo/x.lnk", kErrorBadPathname},
        {"\\\\", kErrorBadPathname},
        {"\\\\\\\\", kErrorBadPathname},
    };
    // EXPECT rather than ASSERT lets every case report. A fresh UncPath per case stops one parse
    // leaking into the next.
    for (const auto& c : cases) {
        UncPath p;
        EXPECT_EQ(parseUnc(c.path, p), c.expected) << c.path;
    }
}

// statusFromErrno maps an errno from libsmbclient to a Windows status, with 0 staying 0 for
// success. Refused, timed-out, unreachable and reset connections all become kErrorBadNetpath.
// EISDIR and EIO have no code of their own and become access denied.
TEST(SmbErrors, ErrnoOfLibsmbclientMapsToWindowsCodes) {
    struct Case {
        int error;
        Status expected;
    };
    const Case cases[] = {
        {0, 0},
        {ENOENT, kErrorFileNotFound},
        {EACCES, kErrorAccessDenied},
        {EPERM, kErrorAccessDenied},
        {EBUSY, kErrorSharingViolation},
        {EEXIST, kErrorFileExists},
        {ENOTEMPTY, kErrorDirNotEmpty},
        {ENOTDIR, kErrorDirectory},
        {EISDIR, kErrorAccessDenied},
        {ECONNREFUSED, kErrorBadNetpath},
        {ETIMEDOUT, kErrorBadNetpath},
        {EHOSTUNREACH, kErrorBadNetpath},
        {ECONNRESET, kErrorBadNetpath},
        {ENOMEM, kErrorNotEnoughMemory},
        {ECANCELED, kErrorOperationAborted},
        {EIO, kErrorAccessDenied},
    };
    for (const auto& c : cases) EXPECT_EQ(statusFromErrno(c.error), c.expected) << c.error;
    // isConnectionErrno tells a failure to reach the server apart from a file error such as
    // ENOENT.
    EXPECT_TRUE(isConnectionErrno(ECONNREFUSED));
    EXPECT_FALSE(isConnectionErrno(ENOENT));
}

}  // namespace
}  // namespace qs::platform::live
