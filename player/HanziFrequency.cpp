/*
 * Counts how many code points of a UTF-8 text belong to a list of common characters of one script.
 * Each list is turned into code points, sorted and kept in a function-local static the first time
 * it is asked for, so each later count costs one binary search per code point of the text.
 * Comparing the counts for the two scripts shows which reading of the bytes gives ordinary text.
 */
#include "player/HanziFrequency.h"

#include <algorithm>
#include <string>
#include <vector>

#include "player/StreamTitleText.h"

namespace {

// About five hundred of the most used characters of each script, the same words in either
// (with both Traditional forms where one Simplified character stands for two), followed by
// the words of station and song titles.
constexpr std::string_view kTraditional =
    "的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著"
    "去之過家學對可她裡後小麼心多天而能好都然沒日於起還發成事只作當想看文無開手十用主"
    "行方又如前所本見經頭面公同三已老從動兩長知民樣現分將外但身些與高意進把法此實回二"
    "理美點月明其種聲全工己話兒者向情部正名定女問力機給等幾很業最間新什打便位因重被走"
    "電四第門相次東政海口使教西再平真聽世氣信北少關並內加化由卻代軍產入先山五太水萬市"
    "眼體別處總才場師書比住員九笑性通目華報立馬命張活難神數件安表原車白應路期叫死常提"
    "感金何更反合放做系計或司利受光王果親界及今京務制解各任至清物臺象記邊共風戰幹接它"
    "許八特覺望直服毛林題建南度統色字請交愛讓認算論百吃義科怎元社術結六功指思非流每青"
    "管夫連遠資隊跟帶花快條院變聯言權往展該領傳近留紅治決周保達辦運武半候七必城父強步"
    "完革深區即求品士轉量空甚眾技輕程告江語英基派滿式李息寫呢識極令黃德收臉錢黨倒未持"
    "取設始版雙歷越史商千片容研像找友孩站廣改議形委早房音火際則首單據導影失拿網香似斯"
    "專石若兵弟誰校讀志飛觀爭究包組造落視濟喜離雖壞興切念乎裝福田醫示夜歌夢雨星曲唱樂"
    "春秋冬夏雪晴梅戀淚輯聞節播午晚晨朋憶幸溫柔寂寞永典懷舊謠搖滾爵古演況台係乾里隻製"
    "髮";

constexpr std::string_view kSimplified =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着"
    "去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主"
    "行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二"
    "理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走"
    "电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市"
    "眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提"
    "感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它"
    "许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青"
    "管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步"
    "完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持"
    "取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯"
    "专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴切念乎装福田医示夜歌梦雨星曲唱乐"
    "春秋冬夏雪晴梅恋泪辑闻节播午晚晨朋忆幸温柔寂寞永典怀旧谣摇滚爵古演况";

// Sorting lets the lists be searched with binary_search. A character listed twice does no harm,
// because only membership is asked.
std::vector<char32_t> SortedCodePoints(std::string_view utf8) {
  std::vector<char32_t> points = Utf8CodePoints(utf8);
  std::sort(points.begin(), points.end());
  return points;
}

// Each static is built on its first use, and C++ makes that initialisation thread-safe, so each
// list is decoded once per process whichever thread asks first.
const std::vector<char32_t>& Common(THanziScript script) {
  static const std::vector<char32_t> traditional = SortedCodePoints(kTraditional);
  static const std::vector<char32_t> simplified = SortedCodePoints(kSimplified);
  return script == THanziScript::Traditional ? traditional : simplified;
}

}  // namespace

// Every occurrence counts, not every distinct character: a text with the same common character
// three times scores 3 from it.
int CommonHanziCount(std::string_view utf8, THanziScript script) {
  const std::vector<char32_t>& common = Common(script);
  const std::vector<char32_t> points = Utf8CodePoints(utf8);
  // A code point outside the list, such as a Latin letter, digit or space, adds nothing, so only
  // the Chinese characters weigh in.
  return static_cast<int>(std::count_if(points.begin(), points.end(), [&](char32_t c) {
    return std::binary_search(common.begin(), common.end(), c);
  }));
}
