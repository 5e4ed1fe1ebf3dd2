/*
 * Finds a country's Chinese name from its dialling code by scanning a fixed list of display rows.
 * A code enters countryByCode with its "00" prefix, processCountryCode takes the prefix off, and
 * countryByBareCode compares the rest with the code parseRow cuts from each row. Both sides lose
 * the same two characters, which is what makes them comparable. The row text is therefore both
 * what rows() hands out and the data the lookup parses, so a change to its layout changes the
 * lookup. An unknown or malformed code gives an empty name.
 */
#include "core/CountryCodeTable.h"

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace CountryCodeTable {

// Each row must read "00", the code, a space, then names in brackets with the Chinese one last and
// no space inside it, since parseRow relies on exactly that. Order matters where a code occurs
// twice: "001784" is listed with two spellings, and the lookup returns the earlier one.
const QStringList &rows()
{
    // Built once, on the first call, and shared by reference afterwards; the language makes that
    // first initialisation thread-safe.
    static const QStringList table {
        u"0086 (China 中国)"_s,
        u"00244 (Angola 安哥拉)"_s,
        u"0093 (Afghanistan 阿富汗)"_s,
        u"00355 (Albania 阿尔巴尼亚)"_s,
        u"00213 (Algeria 阿尔及利亚)"_s,
        u"00376 (Andorra 安道尔共和国)"_s,
        u"001264 (Anguilla 安圭拉岛)"_s,
        u"001268 (Antigua and Barbuda 安提瓜和巴布达)"_s,
        u"0054 (Argentina 阿根廷)"_s,
        u"00374 (Armenia 亚美尼亚)"_s,
        u"00247 (Ascension 阿森松)"_s,
        u"0061 (Australia 澳大利亚)"_s,
        u"0043 (Austria 奥地利)"_s,
        u"00994 (Azerbaijan 阿塞拜疆)"_s,
        u"001242 (Bahamas 巴哈马)"_s,
        u"00973 (Bahrain 巴林)"_s,
        u"00880 (Bangladesh 孟加拉国)"_s,
        u"001246 (Barbados 巴巴多斯)"_s,
        u"00375 (Belarus 白俄罗斯)"_s,
        u"0032 (Belgium 比利时)"_s,
        u"00501 (Belize 伯利兹)"_s,
        u"00229 (Benin 贝宁)"_s,
        u"001441 (BermudaIs. 百慕大群岛)"_s,
        u"00591 (Bolivia 玻利维亚)"_s,
        u"00267 (Botswana 博茨瓦纳)"_s,
        u"0055 (Brazil 巴西)"_s,
        u"00673 (Brunei 文莱)"_s,
        u"00359 (Bulgaria 保加利亚)"_s,
        u"00226 (Burkina-faso 布基纳法索)"_s,
        u"0095 (Burma 缅甸)"_s,
        u"00257 (Burundi 布隆迪)"_s,
        u"00237 (Cameroon 喀麦隆)"_s,
        u"001345 (Cayman Is. 开曼群岛)"_s,
        u"00236 (Central African Republic 中非共和国)"_s,
        u"00235 (Chad 乍得)"_s,
        u"0056 (Chile 智利)"_s,
        u"0057 (Colombia 哥伦比亚)"_s,
        u"00242 (Congo 刚果)"_s,
        u"00682 (Cook Is. 库克群岛)"_s,
        u"00506 (Costa Rica 哥斯达黎加)"_s,
        u"0053 (Cuba 古巴)"_s,
        u"00357 (Cyprus 塞浦路斯)"_s,
        u"00420 (Czech Republic 捷克)"_s,
        u"0045 (Denmark 丹麦)"_s,
        u"00253 (Djibouti 吉布提)"_s,
        u"001890 (Dominica Rep. 多米尼加共和国)"_s,
        u"00593 (Ecuador 厄瓜多尔)"_s,
        u"0020 (Egypt 埃及)"_s,
        u"00503 (EISalvador 萨尔瓦多)"_s,
        u"00372 (Estonia 爱沙尼亚)"_s,
        u"00251 (Ethiopia 埃塞俄比亚)"_s,
        u"00679 (Fiji 斐济)"_s,
        u"00358 (Finland 芬兰)"_s,
        u"0033 (France 法国)"_s,
        u"00594 (French Guiana 法属圭亚那)"_s,
        u"00241 (Gabon 加蓬)"_s,
        u"00220 (Gambia 冈比亚)"_s,
        u"00995 (Georgia 格鲁吉亚)"_s,
        u"0049 (Germany 德国)"_s,
        u"00233 (Ghana 加纳)"_s,
        u"00350 (Gibraltar 直布罗陀)"_s,
        u"0030 (Greece 希腊)"_s,
        u"001473 (Grenada 格林纳达)"_s,
        u"001671 (Guam 关岛)"_s,
        u"00502 (Guatemala 危地马拉)"_s,
        u"00224 (Guinea 几内亚)"_s,
        u"00592 (Guyana 圭亚那)"_s,
        u"00509 (Haiti 海地)"_s,
        u"00504 (Honduras 洪都拉斯)"_s,
        u"00852 (Hongkong 香港)"_s,
        u"0036 (Hungary 匈牙利)"_s,
        u"00354 (Iceland 冰岛)"_s,
        u"0091 (India 印度)"_s,
        u"0062 (Indonesia 印度尼西亚)"_s,
        u"0098 (Iran 伊朗)"_s,
        u"00964 (Iraq 伊拉克)"_s,
        u"00353 (Ireland 爱尔兰)"_s,
        u"00972 (Israel 以色列)"_s,
        u"0039 (Italy 意大利)"_s,
        u"00225 (IvoryCoast 科特迪瓦)"_s,
        u"001876 (Jamaica 牙买加)"_s,
        u"0081 (Japan 日本)"_s,
        u"00962 (Jordan 约旦)"_s,
        u"00855 (Kampuchea (Cambodia ) 柬埔寨)"_s,
        u"00327 (Kazakstan 哈萨克斯坦)"_s,
        u"00254 (Kenya 肯尼亚)"_s,
        u"0082 (Korea 韩国)"_s,
        u"00965 (Kuwait 科威特)"_s,
        u"00996 (Kyrgyzstan 吉尔吉斯斯坦)"_s,
        u"00856 (Laos 老挝)"_s,
        u"00371 (Latvia 拉脱维亚)"_s,
        u"00961 (Lebanon 黎巴嫩)"_s,
        u"00266 (Lesotho 莱索托)"_s,
        u"00231 (Liberia 利比里亚)"_s,
        u"00218 (Libya 利比亚)"_s,
        u"00423 (Liechtenstein 列支敦士登)"_s,
        u"00370 (Lithuania 立陶宛)"_s,
        u"00352 (Luxembourg 卢森堡)"_s,
        u"00853 (Macao 澳门)"_s,
        u"00261 (Madagascar 马达加斯加)"_s,
        u"00265 (Malawi 马拉维)"_s,
        u"0060 (Malaysia 马来西亚)"_s,
        u"00960 (Maldives 马尔代夫)"_s,
        u"00223 (Mali 马里)"_s,
        u"00356 (Malta 马耳他)"_s,
        u"001670 (Mariana Is 马里亚那群岛)"_s,
        u"00596 (Martinique 马提尼克)"_s,
        u"00230 (Mauritius 毛里求斯)"_s,
        u"0052 (Mexico 墨西哥)"_s,
        u"00373 (Moldova, Republic of 摩尔多瓦)"_s,
        u"00377 (Monaco 摩纳哥)"_s,
        u"00976 (Mongolia 蒙古)"_s,
        u"001664 (Montserrat Is 蒙特塞拉特岛)"_s,
        u"00212 (Morocco 摩洛哥)"_s,
        u"00258 (Mozambique 莫桑比克)"_s,
        u"00264 (Namibia 纳米比亚)"_s,
        u"00674 (Nauru 瑙鲁)"_s,
        u"00977 (Nepal 尼泊尔)"_s,
        u"00599 (Netheriands Antilles 荷属安的列斯)"_s,
        u"0031 (Netherlands 荷兰)"_s,
        u"0064 (NewZealand 新西兰)"_s,
        u"00505 (Nicaragua 尼加拉瓜)"_s,
        u"00227 (Niger 尼日尔)"_s,
        u"00234 (Nigeria 尼日利亚)"_s,
        u"00850 (North Korea 朝鲜)"_s,
        u"0047 (Norway 挪威)"_s,
        u"00968 (Oman 阿曼)"_s,
        u"0092 (Pakistan 巴基斯坦)"_s,
        u"00507 (Panama 巴拿马)"_s,
        u"00675 (Papua New Cuinea 巴布亚新几内亚)"_s,
        u"00595 (Paraguay 巴拉圭)"_s,
        u"0051 (Peru 秘鲁)"_s,
        u"0063 (Philippines 菲律宾)"_s,
        u"0048 (Poland 波兰)"_s,
        u"00689 (French Polynesia 法属玻利尼西亚)"_s,
        u"00351 (Portugal 葡萄牙)"_s,
        u"001787 (PuertoRico 波多黎各)"_s,
        u"00974 (Qatar 卡塔尔)"_s,
        u"00262 (Reunion 留尼旺)"_s,
        u"0040 (Romania 罗马尼亚)"_s,
        u"001758 (Saint Lueia 圣卢西亚)"_s,
        u"001784 (Saint Vincent 圣文森特岛)"_s,
        u"00684 (Samoa Eastern 东萨摩亚(美))"_s,
        u"00685 (Samoa Western 西萨摩亚)"_s,
        u"00378 (San Marino 圣马力诺)"_s,
        u"00239 (Sao Tome and Principe 圣多美和普林西比)"_s,
        u"00966 (Saudi Arabia 沙特阿拉伯)"_s,
        u"00221 (Senegal 塞内加尔)"_s,
        u"00248 (Seychelles 塞舌尔)"_s,
        u"00232 (Sierra Leone 塞拉利昂)"_s,
        u"0065 (Singapore 新加坡)"_s,
        u"00421 (Slovakia 斯洛伐克)"_s,
        u"00386 (Slovenia 斯洛文尼亚)"_s,
        u"00677 (Solomon Is 所罗门群岛)"_s,
        u"00252 (Somali 索马里)"_s,
        u"0027 (South Africa 南非)"_s,
        u"0034 (Spain 西班牙)"_s,
        u"0094 (Sri Lanka 斯里兰卡)"_s,
        u"001758 (St.Lucia 圣卢西亚)"_s,
        u"001784 (St.Vincent 圣文森特)"_s,
        u"00249 (Sudan 苏丹)"_s,
        u"00597 (Suriname 苏里南)"_s,
        u"00268 (Swaziland 斯威士兰)"_s,
        u"0046 (Sweden 瑞典)"_s,
        u"0041 (Switzerland 瑞士)"_s,
        u"00963 (Syria 叙利亚)"_s,
        u"00886 (Taiwan 台湾省)"_s,
        u"00992 (Tajikstan 塔吉克斯坦)"_s,
        u"00255 (Tanzania 坦桑尼亚)"_s,
        u"0066 (Thailand 泰国)"_s,
        u"00228 (Togo 多哥)"_s,
        u"00676 (Tonga 汤加)"_s,
        u"001868 (Trinidad and Tobago 特立尼达和多巴哥)"_s,
        u"00216 (Tunisia 突尼斯)"_s,
        u"0090 (Turkey 土耳其)"_s,
        u"00993 (Turkmenistan 土库曼斯坦)"_s,
        u"00256 (Uganda 乌干达)"_s,
        u"00380 (Ukraine 乌克兰)"_s,
        u"00971 (United Arab Emirates 阿拉伯联合酋长国)"_s,
        u"0044 (United Kiongdom 英国)"_s,
        u"00598 (Uruguay 乌拉圭)"_s,
        u"00233 (Uzbekistan 乌兹别克斯坦)"_s,
        u"0058 (Venezuela 委内瑞拉)"_s,
        u"0084 (Vietnam 越南)"_s,
        u"00967 (Yemen 也门)"_s,
        u"00381 (Yugoslavia 南斯拉夫)"_s,
        u"00263 (Zimbabwe 津巴布韦)"_s,
        u"00243 (Zaire 扎伊尔)"_s,
        u"00260 (Zambia 赞比亚)"_s,
        u"001 (United States/Canada 美国/加拿大)"_s,
        u"007 (Russia 俄罗斯)"_s,
        u"00211 (South Sudan 南苏丹)"_s,
    };
    return table;
}

// Takes the first and last space-separated pieces and ignores those between, so English names may
// have any number of words. "0086 (China 中国)" gives the name "中国" and the code "86".
Entry parseRow(const QString &row)
{
    QString flat = row;
    // All brackets go, not just the outer pair, so a bracket inside a Chinese name disappears
    // while its content stays: "东萨摩亚(美)" becomes "东萨摩亚美".
    flat.remove(u'(');
    flat.remove(u')');
    // Splitting always yields at least one piece, so first() and last() are valid even for an
    // empty row. Doubled spaces, as the Cambodia row has once its brackets are gone, only add
    // empty pieces in the middle.
    const QStringList pieces = flat.split(u' ');
    return { pieces.last(), pieces.first().mid(2) };
}

QString processCountryCode(const QString &countryCode)
{
    // Only the "00" form is accepted: "0086" gives "86", while "86" and "+86" give an empty
    // string. "00" alone also ends up empty, which countryByBareCode then turns away.
    if (countryCode.size() < 2 || !countryCode.startsWith(u"00"))
        return {};
    return countryCode.mid(2);
}

// Expects the code without "00" and compares it whole, never as a prefix: "1" finds the United
// States/Canada row and "1264" finds Anguilla, but a complete phone number finds nothing.
QString countryByBareCode(const QString &code)
{
    if (code.isEmpty())
        return {};
    // Rows are parsed anew on every lookup until one matches, so an unknown code costs a pass over
    // the whole table.
    for (const QString &row : rows()) {
        const Entry entry = parseRow(row);
        if (entry.code == code)
            return entry.name;
    }
    return {};
}

// Takes the code as the rows write it: "0086" is cut to "86" and gives "中国". A code in another
// form becomes empty on the way and so gives an empty name.
QString countryByCode(const QString &countryCode)
{
    return countryByBareCode(processCountryCode(countryCode));
}

} // namespace CountryCodeTable
