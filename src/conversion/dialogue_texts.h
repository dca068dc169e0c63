// The ten fixed texts of the conversion dialogue, exactly as they are
// printed: the leading blanks belong to each text. Read by the dialogue.
#pragma once

#include <string_view>

namespace veldanor {

inline constexpr std::string_view TitleText = "          CONVERSIONE LONGITUDINE DA ORE A GRADI";
inline constexpr std::string_view TimeHeading =
    "          VALORE IN ORE, MINUTI E SECONDI DI TEMPO";
inline constexpr std::string_view HoursPrompt = "          Ore .......... ";
inline constexpr std::string_view TimeMinutesPrompt = "          Minuti(t) .... ";
inline constexpr std::string_view TimeSecondsPrompt = "          Secondi(t) ... ";
inline constexpr std::string_view ArcHeading =
    "          VALORE IN GRADI, MINUTI E SECONDI DI ARCO";
inline constexpr std::string_view DegreesLabel = "          Gradi ........";
inline constexpr std::string_view ArcMinutesLabel = "          Minuti(a) ....";
inline constexpr std::string_view ArcSecondsLabel = "          Secondi(a) ...";
inline constexpr std::string_view FinishPrompt = "                          press ENTER to finish";

}  // namespace veldanor
