// The bench texts: the evaluator's one-shot texts, each with the same expression in muparser's
// spelling, shared by the benchmarks.
#pragma once

namespace BenchTexts {

struct EvalCase {
  const char* Label;
  const char* Ours;
  const char* Muparser;
  bool Arithmetic = false;  // operators and numbers only: no function, no name
};

inline constexpr EvalCase EvalCases[] = {
    {"short sum", "1+2*3", "1+2*3", true},
    {"decimals", "12.5*4-7/8+100.25", "12.5*4-7/8+100.25", true},
    {"blanks", "( 1 + 2 ) * 3 - 4 / 5", "( 1 + 2 ) * 3 - 4 / 5", true},
    {"nested brackets", "((1+2)*(3+4)-(5-(6+7)))/((8-9)*(10+11))+2(3+4)(5-1)",
     "((1+2)*(3+4)-(5-(6+7)))/((8-9)*(10+11))+2*(3+4)*(5-1)", true},
    {"deep brackets", "(((((((1+2)*3)+4)*5)+6)*7)+8)*9", "(((((((1+2)*3)+4)*5)+6)*7)+8)*9", true},
    {"powers", "2^10+3^2^2-(-2)^3+1.5^2", "2^10+3^2^2-(-2)^3+1.5^2", true},
    {"factorials", "5!+3!*4!-2^3!", "5*4*3*2+(3*2)*(4*3*2)-2^(3*2)", true},
    {"one-arg trig", "SIN(30)+COS(60)+TG(45)",
     "sin(0.5235987755982988)+cos(1.0471975511965976)+tan(0.7853981633974483)"},
    {"roots and logs", "SQRT(2)*LN(10)+EXP(1)-LOG10(1000)+LOG2(8)",
     "sqrt(2)*ln(10)+exp(1)-log10(1000)+log2(8)"},
    {"two-arg", "LOG(2,1024)+POWER(3,4)-POWER(2,0.5)", "ln(1024)/ln(2)+3^4-2^0.5"},
    {"glued 2pi", "2pi*SIN(30)", "2*pi*sin(0.5235987755982988)"},
    {"glued names", "3kilo+.5pi-2e+4_c", "3*kilo+.5*pi-2*e+4*_c"},
    {"~ exponents", "1.5~3+6.0221367~23/2~-3-4.2~+2", "1.5e3+6.0221367e23/2e-3-4.2e+2", true},
    {"hyperbolic", "SINH(1)+COSH(1)-TGH(0.5)+ARGSINH(2)", "sinh(1)+cosh(1)-tanh(0.5)+asinh(2)"},
    {"inverse trig", "ARCTG(1)+ARCSIN(0.5)-ARCCOS(0.5)", "(atan(1)+asin(0.5)-acos(0.5))*57.29577951308232"},
    {"signs and abs", "-3*-4+ABS(-7.25)-SQR(1.5)+2--3", "-3*-4+abs(-7.25)-1.5^2+2--3"},
    {"long arithmetic",
     "1+2-3*4/5+6*7-8/9+10*11-12/13+14*15-16/17+18*19-20/21+22*23-24/25+26*27-28/29+30*31-32/33+34*35-36/"
     "37+38*39-"
     "40/41",
     "1+2-3*4/5+6*7-8/9+10*11-12/13+14*15-16/17+18*19-20/21+22*23-24/25+26*27-28/29+30*31-32/33+34*35-36/"
     "37+38*39-"
     "40/41",
     true},
    {"long mixed",
     "2pi*SIN(30)+SQRT(1.5~2+ABS(-3.75))*(LN(10)-LOG10(2))/"
     "(1+POWER(2,10))+3!*(4.25-1.5~-1)^2-COS(60)*EXP(0.5)+"
     "LOG(3,81)-ARCTG(1)/45+((1+2)*3-4)/5+_c/1~8+2kilo/3",
     "2*pi*sin(0.5235987755982988)+sqrt(1.5e2+abs(-3.75))*(ln(10)-log10(2))/(1+2^10)+(3*2)*(4.25-1.5e-1)^2-"
     "cos(1.0471975511965976)*exp(0.5)+ln(81)/ln(3)-atan(1)*57.29577951308232/45+((1+2)*3-4)/5+_c/1e8+2*kilo/"
     "3"},
};

// The names that the texts use, with the values the engine's store holds for them, as a peer
// is given them.
struct PeerName {
  const char* Name;
  double Value;
};

inline constexpr PeerName PeerNames[] = {
    {"pi", 3.14159265358979323846}, {"e", 2.71828182845904523536}, {"kilo", 1000}, {"_c", 299792458}};

}  // namespace BenchTexts
