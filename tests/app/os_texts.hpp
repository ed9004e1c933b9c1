#pragma once
// The texts that name the operator's system, as the tests expect to read them on each system.

#include <string>

namespace kyb_wom::app::expected {

#ifdef _WIN32
inline const std::string SYNC_OTHERS = "sincronizza Windows";
inline const std::string SYNCED = "Orologio di Windows sincronizzato: ricontrollo…";
inline const std::string NOT_SYNCED = "Sincronizzazione di Windows non fatta: ";
inline const std::string SYNC_BUTTON = "Sincronizza l'orologio di Windows";
#else
inline const std::string SYNC_OTHERS = "sincronizza l'orologio del sistema";
inline const std::string SYNCED = "Orologio del sistema sincronizzato: ricontrollo…";
inline const std::string NOT_SYNCED = "Sincronizzazione dell'orologio non fatta: ";
inline const std::string SYNC_BUTTON = "Sincronizza l'orologio del sistema";
#endif

}  // namespace kyb_wom::app::expected
