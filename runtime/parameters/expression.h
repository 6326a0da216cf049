// Arithmetic expressions in named arguments: parsing into binary trees kept
// in the expression forest of the current system, evaluation with
// discontinuity reporting, and symbolic first and second derivatives.
//
// Texts may nest (brackets, or operators) at most 2000 levels deep; deeper
// texts are refused with a message.
//
// An expression handle is the index of its forest entry. Callers parse once
// (usually during initialisation) and evaluate many times with argument
// values in the order of the names they gave at parse time.
#ifndef TVK_PARAMETERS_EXPRESSION_H
#define TVK_PARAMETERS_EXPRESSION_H

#ifdef __cplusplus
extern "C" {
#endif

struct GlobalSystem;
typedef struct BinaryTree BinaryTree;

// Token and node kinds.
typedef enum TokenKind {
  TK_INVALID = 0,
  TK_FUNCTION = 1,
  TK_ARGUMENT = 2,
  TK_CONSTANT = 3,
  TK_OPEN = 4,
  TK_CLOSE = 5,
  TK_PLUS = 6,
  TK_MINUS = 7,
  TK_TIMES = 8,
  TK_DIVIDE = 9,
  TK_POWER = 10,
  TK_COMMA = 11,
  TK_GT = 12,
  TK_GE = 13,
  TK_LT = 14,
  TK_LE = 15,
  TK_EQ = 16,
  TK_NE = 17,
  TK_AND = 18,
  TK_OR = 19,
  TK_NOT = 20
} TokenKind;

// Parsing. Result: the handle (>= 0), or -1 when the text is not a valid
// expression (after a message). The caller's name strings are never changed.
// The expression behind a handle belongs to the caller until it releases it
// with expfree_ (or the end of the run releases every expression left).
int CheckExpression(const char *text, int numVariables, char **variableNames);
int CheckExpressionAndTokens(const char *text, int numVariables, char **variableNames,
                             int checkNames);
int CheckExpressionQuietly(struct GlobalSystem *system, const char *text, int numVariables,
                           char **variableNames, int quietParse);
int CheckExpressionAndTokensQuietly(struct GlobalSystem *system, const char *text, int numVariables,
                                    char **variableNames, int checkNames, int quietParse);
int expfree_(const int *handle);
int expsetquieteval_(const int *level);
int expgetquieteval_(void);
void BeQuiet(void);

// Evaluation.
double EvaluateExpression(int handle, const double *variableValues);
int expeval_(const int *handle, const double *variableValues, double *value);
int exphandledisc_(const int *handle, const int *flag);
int EvaluateUnitPowers(int handle, const int *values, int *result);
double EvaluateTree(BinaryTree *node, const double *values, int *ok, int *discontinuity,
                    int quietLevel, int handleDisc);

// Derivatives (argument numbers are 1-based).
int expevald_(const int *handle, const int *argument, const double *variableValues, double *value);
int expevald2_(const int *handle, const int *arguments, const double *variableValues,
               double *value);
int DifferExpression(const char *text, int numVariables, char **variableNames,
                     const int *numDifferentiations, const int *arguments);
BinaryTree *DifferentiateBinaryTree(BinaryTree *tree, int argument, BinaryTree *parent,
                                    int quietLevel);
void FreeBinaryTree(BinaryTree *tree);

#ifdef __cplusplus
}
#endif

#endif
