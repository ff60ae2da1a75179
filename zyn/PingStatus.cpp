/*
 * Turns a status code of the ICMP interface into a fixed English text by a linear search of a
 * table of 24 code and text pairs.
 */
#include <array>
#include <utility>

#include "zyn/Ping.h"

namespace qs::zyn {

std::string IcmpStatusText(std::uint32_t status) {
    // static constexpr builds the table once at compile time; every call shares it.
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 24> kTexts{{
        {0, "No error"},
        {11001, "Buffer too small"},
        {11002, "Destination network unreachable"},
        {11003, "Destination host unreachable"},
        {11004, "Destination protocol unreachable"},
        {11005, "Destination port unreachable"},
        {11006, "No resources"},
        {11007, "Bad option"},
        {11008, "Hardware error"},
        {11009, "Packet too big"},
        {11010, "Request timed out"},
        {11011, "Bad request"},
        {11012, "Bad route"},
        {11013, "TTL expired in transit"},
        {11014, "TTL expired in reassembly"},
        {11015, "Parameter problem"},
        {11016, "Source quench"},
        {11017, "Option too big"},
        {11018, "Bad Destination"},
        {11019, "Address deleted"},
        {11020, "Spec MTU change"},
        {11021, "MTU change"},
        {11050, "General failure"},
        {11255, "Pending"},
    }};
    for (const auto& [code, text] : kTexts)
        if (code == status) return std::string(text);
    // An unknown code is printed as a signed number: 4294967295 reads "ICMP error #-1".
    return "ICMP error #" + std::to_string(static_cast<std::int32_t>(status));
}

}  // namespace qs::zyn
