// The network message table: texts of the network management codes from 2100 on, as the
// network message library words them (with their closing period and line break, which
// NetApiErrorText removes like it does for the library's own messages).

#include <array>
#include <utility>

#include "zyn/LastError.h"
#include "zyn/NetApi.h"

namespace qs::zyn {
namespace {

// Lookup is a linear scan by code. Codes the table lacks, such as 2100 and 2101, make
// NetworkMessageText return false. Each text keeps the line ending that the lookup and
// NetApiErrorText strip.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 72> kNetMessages{{
    {2102, "The workstation driver is not installed.\r\n"},
    {2103, "The server could not be located.\r\n"},
    {2104, "An internal error occurred. The network cannot access a shared memory segment.\r\n"},
    {2105, "A network resource shortage occurred .\r\n"},
    {2106, "This operation is not supported on workstations.\r\n"},
    {2107, "The device is not connected.\r\n"},
    {2114, "The Server service is not started.\r\n"},
    {2115, "The queue is empty.\r\n"},
    {2116, "The device or directory does not exist.\r\n"},
    {2117, "The operation is invalid on a redirected resource.\r\n"},
    {2118, "The name has already been shared.\r\n"},
    {2119, "The server is currently out of the requested resource.\r\n"},
    {2121, "Requested addition of items exceeds the maximum allowed.\r\n"},
    {2122, "The Peer service supports only two simultaneous users.\r\n"},
    {2123, "The API return buffer is too small.\r\n"},
    {2127, "A remote API error occurred.\r\n"},
    {2131, "An error occurred when opening or reading the configuration file.\r\n"},
    {2136, "A general network error occurred.\r\n"},
    {2137,
     "The Workstation service is in an inconsistent state. Restart the computer before restarting the "
     "Workstation service.\r\n"},
    {2138, "The Workstation service has not been started.\r\n"},
    {2139, "The requested information is not available.\r\n"},
    {2140, "An internal Windows error occurred.\r\n"},
    {2141, "The server is not configured for transactions.\r\n"},
    {2142, "The requested API is not supported on the remote server.\r\n"},
    {2143, "The event name is invalid.\r\n"},
    {2144, "The computer name already exists on the network. Change it and restart the computer.\r\n"},
    {2146, "The specified component could not be found in the configuration information.\r\n"},
    {2147, "The specified parameter could not be found in the configuration information.\r\n"},
    {2149, "A line in the configuration file is too long.\r\n"},
    {2150, "The printer does not exist.\r\n"},
    {2151, "The print job does not exist.\r\n"},
    {2152, "The printer destination cannot be found.\r\n"},
    {2153, "The printer destination already exists.\r\n"},
    {2154, "The printer queue already exists.\r\n"},
    {2155, "No more printers can be added.\r\n"},
    {2156, "No more print jobs can be added.\r\n"},
    {2157, "No more printer destinations can be added.\r\n"},
    {2158, "This printer destination is idle and cannot accept control operations.\r\n"},
    {2159, "This printer destination request contains an invalid control function.\r\n"},
    {2160, "The print processor is not responding.\r\n"},
    {2161, "The spooler is not running.\r\n"},
    {2180, "The service database is locked.\r\n"},
    {2181, "The service table is full.\r\n"},
    {2182, "The requested service has already been started.\r\n"},
    {2183, "The service does not respond to control actions.\r\n"},
    {2184, "The service has not been started.\r\n"},
    {2185, "The service name is invalid.\r\n"},
    {2186, "The service is not responding to the control function.\r\n"},
    {2187, "The service control is busy.\r\n"},
    {2219, "The security database could not be found.\r\n"},
    {2220, "The group name could not be found.\r\n"},
    {2221, "The user name could not be found.\r\n"},
    {2222, "The resource name could not be found.\r\n"},
    {2223, "The group already exists.\r\n"},
    {2224, "The account already exists.\r\n"},
    {2225, "The resource permission list already exists.\r\n"},
    {2226, "This operation is only allowed on the primary domain controller of the domain.\r\n"},
    {2227, "The security database has not been started.\r\n"},
    {2228, "There are too many names in the user accounts database.\r\n"},
    {2229, "A disk I/O failure occurred.\r\n"},
    {2231, "Deleting a user with a session is not allowed.\r\n"},
    {2232, "The parent directory could not be located.\r\n"},
    {2234, "This operation is not allowed on this special group.\r\n"},
    {2236, "The user already belongs to this group.\r\n"},
    {2237, "The user does not belong to this group.\r\n"},
    {2238, "This user account is undefined.\r\n"},
    {2239, "This user account has expired.\r\n"},
    {2240, "The user is not allowed to log on from this workstation.\r\n"},
    {2250, "The network connection could not be found.\r\n"},
    {2310, "This shared resource does not exist.\r\n"},
    {2351, "This computer name is invalid.\r\n"},
    {2453, "Could not find domain controller for this domain.\r\n"},
}};

// Control characters, spaces and periods are the trailing characters NetApiErrorText cuts off the
// end of a message.
bool isTrailingJunk(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == '.';
}

}  // namespace

// Strips only the trailing CR and LF, so the closing period stays: 2103 gives "The server could
// not be located." An unknown code leaves text untouched and returns false.
bool NetworkMessageText(std::uint32_t code, std::string& text) {
    for (const auto& [number, message] : kNetMessages) {
        if (number != code) continue;
        text = message;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        return true;
    }
    return false;
}

// Codes below 2100 go straight to the system text. Table texts then lose every trailing control
// character, space and period, so "A network resource shortage occurred .\r\n" (2105) becomes "A
// network resource shortage occurred".
std::string NetApiErrorText(std::uint32_t code) {
    std::string text;
    if (code < 2100 || !NetworkMessageText(code, text))
        // Codes the network message table lacks: the system's own text, never an empty reason.
        return SystemMessageText(code);
    while (!text.empty() && isTrailingJunk(text.back())) text.pop_back();
    return text;
}

}  // namespace qs::zyn
