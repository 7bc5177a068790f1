#pragma once
// The codes a refusal may carry beside its text. The pages decide on these, never on the
// wording, so the Hungarian texts stay free to change. The page module `errorCodes.ts` names
// the same codes; a code once given keeps its meaning.
#include <string_view>

namespace pos::error_code {

// Money cannot be taken or paid out in cash: no register shift is open.
inline constexpr std::string_view kRegisterClosed = "register_closed";
// The command channel knows no command of that name.
inline constexpr std::string_view kCommandNotFound = "command_not_found";
// The backend no longer knows the companion session being polled.
inline constexpr std::string_view kSessionNotFound = "session_not_found";
// The warranty card's number was issued meanwhile; another number may be tried.
inline constexpr std::string_view kWarrantyNumberTaken = "warranty_number_taken";
// The file was saved but the system's program could not open it; the text says where it is.
inline constexpr std::string_view kSavedNotOpened = "saved_not_opened";
// The backend issued an invoice whose answer cannot be read; asking again may issue a second.
inline constexpr std::string_view kInvoiceUnreadable = "invoice_unreadable";
// The backend already made the order's parcel (it answered 409); its label can be fetched.
inline constexpr std::string_view kParcelExists = "parcel_exists";

}  // namespace pos::error_code
