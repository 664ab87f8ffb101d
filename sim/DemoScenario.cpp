#include "DemoScenario.h"

namespace ta::sim {

using nlohmann::json;

namespace {

// Every train runs daily, so the demo works on any date of the presale window.
const char* const kDemoScenario = R"json({
  "presaleDays": 30,
  "payMinutes": 30,
  "queuePolls": 2,
  "stations": {"VNP": "北京南", "AOH": "上海虹桥", "BJP": "北京", "SHH": "上海",
               "NKH": "南京南", "HGH": "杭州东", "HKN": "汉口", "CUW": "重庆北", "BXP": "北京西"},
  "sms": {"account": "smsdemo", "password": "smsdemo123"},
  "accounts": [{
    "user": "demo", "password": "demo1234",
    "passengers": [
      {"passenger_name": "张三", "sex_code": "M", "passenger_id_no": "110101199001011237",
       "passenger_type": "1", "mobile_no": "13800000001", "email": "zhangsan@example.com"},
      {"passenger_name": "李四", "sex_code": "F", "passenger_id_no": "110101200203034561",
       "passenger_type": "3", "mobile_no": "13800000002"},
      {"passenger_name": "王小五", "sex_code": "M", "passenger_id_no": "110101201505051238",
       "passenger_type": "2", "mobile_no": ""}
    ]
  }, {
    "user": "direct", "password": "demo1234", "loginCheckCode": "0",
    "passengers": [{"passenger_name": "吴六", "sex_code": "M",
                    "passenger_id_no": "110101198805055678", "mobile_no": "13800000016"}]
  }, {
    "user": "either", "password": "demo1234", "loginCheckCode": "1",
    "passengers": [{"passenger_name": "钱七", "sex_code": "F",
                    "passenger_id_no": "11010119870707002X", "mobile_no": "13800000017"}]
  }, {
    "user": "slider", "password": "demo1234", "loginCheckCode": "2",
    "passengers": [{"passenger_name": "孙八", "sex_code": "M",
                    "passenger_id_no": "110101198608083456", "mobile_no": "13800000018"}]
  }, {
    "user": "oldpass", "password": "demo1234", "loginCheckCode": "0", "passwordExpired": true,
    "passengers": [{"passenger_name": "周九", "sex_code": "F",
                    "passenger_id_no": "110101198509092345", "mobile_no": "13800000019"}]
  }, {
    "user": "demo2", "password": "demo5678",
    "passengers": [
      {"passenger_name": "赵六", "sex_code": "M", "passenger_id_no": "310101198808081234",
       "passenger_type": "1", "mobile_no": "13800000006"},
      {"passenger_name": "孙七", "sex_code": "F", "passenger_id_no": "310101199909094567",
       "passenger_type": "1", "mobile_no": "13800000007"}
    ]
  }],
  "trains": [
    {"code": "G1", "from": "VNP", "to": "AOH", "depart": "09:00", "arrive": "13:28",
     "location": "P2", "seats": {"9": 8, "M": "有", "O": "有", "W": "--"}},
    {"code": "G101", "from": "VNP", "to": "AOH", "depart": "06:43", "arrive": "12:40",
     "location": "P3", "seats": {"9": 0, "M": 0, "O": 0, "W": 0},
     "releases": [{"afterQueries": 3, "seats": {"O": 5, "M": 2}}]},
    {"code": "G13", "from": "VNP", "to": "AOH", "depart": "10:00", "arrive": "14:35",
     "location": "P2", "seats": {"9": 2, "M": 15, "O": "有", "W": "--"}},
    {"code": "D709", "from": "VNP", "to": "AOH", "depart": "19:36", "arrive": "07:28",
     "location": "P2", "seats": {"A": 3, "5": "有", "O": "无", "W": "无"}},
    {"code": "T109", "from": "BJP", "to": "SHH", "depart": "19:33", "arrive": "10:42",
     "location": "P2", "seats": {"6": "--", "4": 5, "3": "有", "1": "有", "W": "有"}},
    {"code": "Z99", "from": "BJP", "to": "SHH", "depart": "21:40", "arrive": "09:25",
     "location": "P3", "seats": {"6": 2, "4": 0, "3": 12, "1": "--", "W": "--"},
     "releases": [{"afterMs": 60000, "seats": {"4": 3}}]},
    {"code": "K1511", "from": "BJP", "to": "SHH", "depart": "08:16", "arrive": "05:36",
     "location": "P4", "seats": {"4": "--", "3": 0, "2": 6, "1": 0, "W": "有"},
     "releases": [{"afterQueries": 5, "seats": {"1": 2}}]},
    {"code": "K4", "from": "BJP", "to": "SHH", "depart": "12:05", "arrive": "09:47",
     "location": "P4", "canBuy": false, "seats": {"4": "无", "3": "无", "1": "无", "W": "无"}},
    {"code": "G7", "from": "VNP", "to": "HGH", "depart": "08:00", "arrive": "12:32",
     "location": "P2", "opensAfterMs": 120000, "seats": {"9": 3, "M": 12, "O": "有", "W": "--"}},
    {"code": "Z49", "from": "HKN", "to": "CUW", "depart": "22:20", "arrive": "05:32",
     "start": "BXP", "end": "CUW", "location": "P4",
     "seats": {"4": 4, "3": "有", "1": "有", "W": "有"}}
  ],
  "history": [
    {"train": "G13", "date": "-7", "passenger": "张三", "seat": "O", "status": "paid"},
    {"train": "T109", "date": "-20", "passenger": "李四", "seat": "3", "ticketType": "3",
     "status": "cancelled"}
  ]
})json";

} // namespace

json DemoScenarioJson() {
    return json::parse(kDemoScenario);
}

} // namespace ta::sim
