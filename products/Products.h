#pragma once

#include <string>

// The product families, OEM customer variants and product protocols that product detection
// writes into a drive's Product, OEM and ProductProtocol attributes, and that the rest of the
// program compares those attributes with. The text is what counts: it is the stored value and
// the one the user sees, and it differs from the identifier in places ("Olvast 2", but
// "Kelmira_DC"). Comparisons are byte-wise and case-sensitive unless a predicate says otherwise.
//
// The constants are inline variables: every file that includes this header sees them
// initialised before its own static objects, so a table of products built by another file's
// static initialiser never reads an unconstructed text.
namespace PRODUCTS
{
inline const std::string Corvane = "Corvane";
inline const std::string Tuskel = "Tuskel";
inline const std::string Pelgrade = "Pelgrade";
inline const std::string Quenmark = "Quenmark";
inline const std::string Lirabel = "Lirabel";
inline const std::string Sondrin = "Sondrin";
inline const std::string Hoskar = "Hoskar";
inline const std::string Brannock = "Brannock";
inline const std::string Felvane = "Felvane";
inline const std::string Garrow = "Garrow";
inline const std::string Tindrel = "Tindrel";
inline const std::string Olvast = "Olvast";
inline const std::string Olvast_2 = "Olvast 2";
inline const std::string Olvast_SLC = "Olvast SLC";
inline const std::string Merrowick = "Merrowick";
inline const std::string Merrowick_X8 = "Merrowick X8";
inline const std::string Drisdel_10 = "Drisdel 10";
inline const std::string Drisdel_3 = "Drisdel 3";
inline const std::string DrisdelSE_HD = "DrisdelSE HD";
inline const std::string DrisdelSE_L95 = "DrisdelSE L95";
inline const std::string DrisdelSE_L95_E = "DrisdelSE_L95_E";
inline const std::string Quistral = "Quistral";
inline const std::string Nerevan = "Nerevan";
inline const std::string Polvary = "Polvary";
inline const std::string Strenn = "Strenn";
inline const std::string Wendmore = "Wendmore";
// Velmoor is defined inside the product module only: no rule assigns it.
inline const std::string Azdrel = "Azdrel";
inline const std::string Kelmira = "Kelmira";
inline const std::string Kelmira540 = "Kelmira540";
inline const std::string Kelmira_DC = "Kelmira_DC";
inline const std::string Kelmira_E = "Kelmira_E";
inline const std::string Tessarine = "Tessarine";
inline const std::string Ubrel = "Ubrel";
inline const std::string Fannock = "Fannock";
inline const std::string Rhosmere = "Rhosmere";
inline const std::string Dunvarra = "Dunvarra";
inline const std::string DunvarraRefresh = "DunvarraRefresh";
inline const std::string Galdrin = "Galdrin";
inline const std::string Galdrin_Refresh = "Galdrin Refresh";
inline const std::string Iskarn_MLC = "Iskarn MLC";
inline const std::string Iskarn_SLC_Refresh = "Iskarn SLC Refresh";
inline const std::string Voltrane = "Voltrane";
inline const std::string Mirsk = "Mirsk";
inline const std::string MirskPro = "MirskPro";
inline const std::string Plavind = "Plavind";
inline const std::string Orrisk = "Orrisk";
inline const std::string Orrisk_Plus = "Orrisk Plus";
inline const std::string Belvorn = "Belvorn";
inline const std::string Belvorn3 = "Belvorn3";
inline const std::string Zandrel = "Zandrel";
inline const std::string ZandrelRefresh = "ZandrelRefresh";
inline const std::string ZandrelRefresh2 = "ZandrelRefresh2";
inline const std::string ZandrelRefresh2535 = "ZandrelRefresh2535";
inline const std::string ZandrelRefresh535 = "ZandrelRefresh535";
inline const std::string ZandrelRefreshBinary = "ZandrelRefreshBinary";
inline const std::string ZandrelRefreshBinary535 = "ZandrelRefreshBinary535";
inline const std::string Kastrin = "Kastrin";
inline const std::string Kastrin_HD = "Kastrin HD";
inline const std::string Kastrin_Pelunai = "Kastrin Pelunai";
inline const std::string Kastrin_M2 = "Kastrin M2";
} // namespace PRODUCTS

// OEM customer variants; "Generic" is the maker's own variant.
namespace OEMS
{
inline const std::string Oemra = "Oemra";
inline const std::string Brenta = "Brenta";
inline const std::string Kolva = "Kolva";
inline const std::string Sarn = "Sarn";
inline const std::string Vylo = "Vylo";
inline const std::string Nask = "Nask";
inline const std::string Tirra = "Tirra";
inline const std::string Hembo = "Hembo";
inline const std::string Generic = "Generic";
inline const std::string Qimra = "Qimra";
inline const std::string Dorv = "Dorv";
inline const std::string Mavik = "Mavik";
inline const std::string Pruna = "Pruna";
inline const std::string Yelso = "Yelso";
} // namespace OEMS

// The command protocol through which a product is meant to be driven (ProductProtocol).
namespace PROTOCOLS
{
inline const std::string ATA = "ATA";
inline const std::string NVME = "NVME";
inline const std::string SCSI = "SCSI";
} // namespace PROTOCOLS

// True exactly when the product text equals (whole text, same case) one of the NVMe families:
// Merrowick, Merrowick X8, Fannock, Dunvarra, DunvarraRefresh, Quenmark, Garrow.
bool IsNVMeProductLine(const std::string& product);

// True when the product text holds "Belvorn" or "Kastrin" anywhere, letter case ignored, or
// equals (same case) one of Polvary, Drisdel 10, Drisdel 3, DrisdelSE L95, DrisdelSE_L95_E,
// DrisdelSE HD, Felvane.
bool IsSATAProductLine(const std::string& product);

// The text of the constant with the given identifier (for example "Olvast_2" gives
// PRODUCTS::Olvast_2, "Olvast 2"); null for an unknown identifier. Used to read rule tables,
// which name constants by identifier.
const std::string* FindProductConstant(const std::string& identifier);
const std::string* FindOemConstant(const std::string& identifier);
const std::string* FindProtocolConstant(const std::string& identifier);
